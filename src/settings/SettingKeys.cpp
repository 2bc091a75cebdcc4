#include "settings/SettingKeys.h"

#include "settings/SettingsFile.h"

#include <vector>

namespace tqc {

namespace {

// A key bound to a member of one section struct.
template <auto Section, auto Field> SettingRef memberOf(Settings& settings) {
    return &(settings.*Section.*Field);
}

template <auto Section, auto Field>
SettingKey key(const char* section, const char* name, SettingKind kind,
               ReadingRule reading = ReadingRule::AsWritten, bool secret = false,
               bool localOnly = false) {
    return {QLatin1String(section),   QLatin1String(name), kind, reading, secret, localOnly,
            &memberOf<Section, Field>};
}

constexpr auto Text = SettingKind::Text;
constexpr auto Number = SettingKind::Number;
constexpr auto CheckBox = SettingKind::CheckBox;
constexpr auto Option = SettingKind::OptionIndex;
constexpr auto Upper = ReadingRule::UpperCase;
constexpr auto AsWritten = ReadingRule::AsWritten;
constexpr bool Secret = true;
constexpr bool NotSecret = false;
constexpr bool LocalOnly = true;

using C = ConnectionSettings;
using M = DataMappingSettings;
using D = DataCollectionSettings;
using B = BatchTagSettings;
using X = MiscSettings;
using F = FileLoadingSettings;
constexpr auto Conn = &Settings::connections;
constexpr auto Map = &Settings::mapping;
constexpr auto Coll = &Settings::collection;
constexpr auto Tags = &Settings::batchTags;
constexpr auto Misc = &Settings::misc;
constexpr auto Load = &Settings::fileLoading;

// "<row>Active" .. "<row>MinL": the mapping row keys, in reading order.
struct MapField {
    const char* word;
    QString MapRow::*member;
};
constexpr MapField MapFields[] = {
    {"Active", &MapRow::Active}, {"Field", &MapRow::Field}, {"Item", &MapRow::Item},
    {"Desc", &MapRow::Desc},     {"Conv", &MapRow::Conv},   {"AvgH", &MapRow::AvgH},
    {"AvgL", &MapRow::AvgL},     {"MaxH", &MapRow::MaxH},   {"MaxL", &MapRow::MaxL},
    {"MinH", &MapRow::MinH},     {"MinL", &MapRow::MinL},
};

void addMappingRows(std::vector<SettingKey>& keys) {
    for (int row = 1; row <= MappingRowCount; ++row)
        for (const MapField& field : MapFields)
            keys.push_back({QLatin1String(SectionDataMapping),
                            QString::number(row) + QLatin1String(field.word), Text, AsWritten,
                            false, false,
                            [row, member = field.member](Settings& settings) -> SettingRef {
                                return &(settings.mapping.MapRows[std::size_t(row - 1)].*member);
                            }});
}

std::vector<SettingKey> buildKeys() {
    const char* const Cn = SectionConnections;
    const char* const Dm = SectionDataMapping;
    const char* const Dc = SectionDataCollection;
    const char* const Bs = SectionBatchSettings;
    const char* const Ms = SectionMiscSettings;
    const char* const Fl = SectionDataFileLoading;
    std::vector<SettingKey> keys{
        key<Conn, &C::dbConnOption>(Cn, "dbConnOption", Option),
        key<Conn, &C::dbAdvFile>(Cn, "dbAdvFile", Text),
        key<Conn, &C::dbServer>(Cn, "dbServer", Text),
        key<Conn, &C::dbDatabase>(Cn, "dbDatabase", Text),
        key<Conn, &C::dbSourceFile>(Cn, "dbSourceFile", Text),
        key<Map, &M::dbSourceType>(Dm, "dbSourceType", Text, Upper),
        key<Conn, &C::dbClientCursor>(Cn, "dbClientCursor", CheckBox),
        key<Map, &M::DeviceCode>(Dm, "DeviceCode", Text),
        key<Map, &M::MachineOption>(Dm, "MachineOption", Option),
        key<Map, &M::MachineField>(Dm, "MachineField", Text),
        key<Map, &M::ProductOption>(Dm, "ProductOption", Option),
        key<Map, &M::ProductField>(Dm, "ProductField", Text),
        key<Map, &M::UDF1Option>(Dm, "UDF1Option", Option),
        key<Map, &M::UDF1Field>(Dm, "UDF1Field", Text),
        key<Map, &M::UDF2Option>(Dm, "UDF2Option", Option),
        key<Map, &M::UDF2Field>(Dm, "UDF2Field", Text),
        key<Map, &M::MachineLock>(Dm, "MachineLock", CheckBox),
        key<Map, &M::DefaultsSwitch>(Dm, "DefaultsSwitch", CheckBox),
        key<Map, &M::DefaultsOverride>(Dm, "DefaultsOverride", CheckBox),
        key<Coll, &D::PollEnable>(Dc, "PollEnable", CheckBox),
        key<Coll, &D::PollRate>(Dc, "PollRate", Number),
        key<Coll, &D::ScanSamples>(Dc, "ScanSamples", Number),
        key<Coll, &D::AgeEnable>(Dc, "AgeEnable", CheckBox),
        key<Coll, &D::MaxAge>(Dc, "MaxAge", Number),
        key<Tags, &B::Machine>(Bs, "Machine", Text),
        key<Tags, &B::Product>(Bs, "Product", Text),
        key<Tags, &B::UDF1>(Bs, "UDF1", Text),
        key<Tags, &B::UDF2>(Bs, "UDF2", Text),
        key<Tags, &B::MachineType>(Bs, "MachineType", Number),
        key<Misc, &X::DelayPoll>(Ms, "DelayPoll", Number),
        key<Misc, &X::AutoMinimize>(Ms, "AutoMinimize", CheckBox),
        key<Misc, &X::RequirePasscode>(Ms, "RequirePasscode", CheckBox),
        key<Misc, &X::PassCode>(Ms, "PassCode", Number, AsWritten, Secret),
        key<Misc, &X::DebugWindow>(Ms, "DebugWindow", CheckBox),
        key<Misc, &X::SyncLocalDT>(Ms, "SyncLocalDT", CheckBox),
        key<Misc, &X::xAllowMI>(Ms, "xAllowMI", CheckBox),
        key<Misc, &X::ConfigCode>(Ms, "ConfigCode", Text, AsWritten, Secret),
        key<Misc, &X::SetupCodeConstant>(Ms, "SetupCodeConstant", Text, AsWritten, Secret),
        key<Conn, &C::dbClean>(Cn, "dbClean", CheckBox),
        key<Conn, &C::dbCleanSource>(Cn, "dbCleanSource", Text),
        key<Conn, &C::dbSourceConnOption>(Cn, "dbSourceConnOption", Option),
        key<Conn, &C::dbSourceServer>(Cn, "dbSourceServer", Text),
        key<Conn, &C::dbSourceDatabase>(Cn, "dbSourceDatabase", Text),
        key<Conn, &C::dbSourceSAM>(Cn, "dbSourceSAM", Text, Upper),
        key<Conn, &C::dbSourceUserID>(Cn, "dbSourceUserID", Text),
        key<Conn, &C::dbSourceUserPassword>(Cn, "dbSourceUserPassword", Text, AsWritten, Secret),
        key<Conn, &C::dbServerKind>(Cn, "dbServerKind", Text, Upper),
        key<Conn, &C::dbSourceServerKind>(Cn, "dbSourceServerKind", Text, Upper),
        // A driver named by its file is loaded into the relay.
        key<Conn, &C::dbOdbcDriver>(Cn, "dbOdbcDriver", Text, AsWritten, NotSecret, LocalOnly),
        key<Conn, &C::dbLoginTimeout>(Cn, "dbLoginTimeout", Number),
        key<Conn, &C::dbTargetUserID>(Cn, "dbTargetUserID", Text),
        key<Conn, &C::dbTargetPassword>(Cn, "dbTargetPassword", Text, AsWritten, Secret),
    };
    addMappingRows(keys);
    keys.push_back(key<Map, &M::ValidationMode>(Dm, "ValidationMode", Option));
    for (auto&& fileKey : {
             key<Load, &F::Enabled>(Fl, "Enabled", CheckBox),
             key<Load, &F::LayoutCode>(Fl, "LayoutCode", Text, Upper),
             key<Load, &F::FileExtension>(Fl, "FileExtension", Text),
             key<Load, &F::ActiveFolder>(Fl, "ActiveFolder", Text),
             key<Load, &F::PostLoadOption>(Fl, "PostLoadOption", Option),
             key<Load, &F::ArchiveFolder>(Fl, "ArchiveFolder", Text),
             key<Load, &F::StableSeconds>(Fl, "StableSeconds", Number),
             key<Load, &F::DateOrder>(Fl, "DateOrder", Text, Upper),
         })
        keys.push_back(fileKey);
    // Added after the classic keys, so the classic step numbers stay as they were.
    // The programs "Shutdown PC" and "Restart PC" run.
    keys.push_back(key<Misc, &X::ShutdownCommand>(Ms, "ShutdownCommand", Text, AsWritten, NotSecret,
                                                  LocalOnly));
    keys.push_back(
        key<Misc, &X::RestartCommand>(Ms, "RestartCommand", Text, AsWritten, NotSecret, LocalOnly));
    keys.push_back(key<Conn, &C::dbQueryTimeout>(Cn, "dbQueryTimeout", Number));
    keys.push_back(key<Coll, &D::RetryFailedMinutes>(Dc, "RetryFailedMinutes", Number));
    // How many missed samples one scan relays after a gap; the rest follow at the next scans.
    keys.push_back(key<Coll, &D::CatchUpSamples>(Dc, "CatchUpSamples", Number));
    // Set locally only: from the central database they could only lower the protection of the
    // connection that carries the passwords.
    keys.push_back(
        key<Conn, &C::dbEncrypt>(Cn, "dbEncrypt", Number, AsWritten, NotSecret, LocalOnly));
    keys.push_back(key<Conn, &C::dbCaFile>(Cn, "dbCaFile", Text, AsWritten, NotSecret, LocalOnly));
    return keys;
}

const Settings& defaults() {
    static const Settings initial;
    return initial;
}

} // namespace

std::span<const SettingKey> settingKeys() {
    static const std::vector<SettingKey> keys = buildKeys();
    return keys;
}

QList<const SettingKey*> settingKeysOf(const QString& section) {
    QList<const SettingKey*> found;
    for (const SettingKey& key : settingKeys())
        if (key.section.compare(section, Qt::CaseInsensitive) == 0)
            found.append(&key);
    return found;
}

const SettingKey* findSettingKey(const QString& section, const QString& name) {
    for (const SettingKey& key : settingKeys())
        if (key.section.compare(section, Qt::CaseInsensitive) == 0 &&
            key.key.compare(name, Qt::CaseInsensitive) == 0)
            return &key;
    return nullptr;
}

QString SettingKey::defaultText() const {
    return storedText(defaults());
}

QString SettingKey::storedText(const Settings& settings) const {
    // The binding is shared by reading and writing; this object only reads through it.
    const SettingRef ref = member(const_cast<Settings&>(settings));
    if (const auto* text = std::get_if<QString*>(&ref))
        return **text;
    if (const auto* number = std::get_if<qint16*>(&ref))
        return QString::number(**number);
    return QLatin1String(*std::get<bool*>(ref) ? "-1" : "0");
}

ConversionFault SettingKey::assign(const QString& text, Settings& settings) const {
    const SettingRef ref = member(settings);
    if (auto* field = std::get_if<QString*>(&ref)) {
        **field = reading == ReadingRule::UpperCase ? text.toUpper() : text;
        return ConversionFault::None;
    }
    if (auto* field = std::get_if<qint16*>(&ref)) {
        // Whole-number settings are written in digits: "1e3" is more likely a slip than a
        // thousand, and is refused rather than obeyed.
        if (text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
            return ConversionFault::TypeMismatch;
        return settingToInt16(text, **field);
    }
    return settingToBool(text, *std::get<bool*>(ref));
}

} // namespace tqc
