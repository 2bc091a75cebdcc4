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
    const char* const connSection = SectionConnections;
    const char* const mappingSection = SectionDataMapping;
    const char* const collectionSection = SectionDataCollection;
    const char* const batchSection = SectionBatchSettings;
    const char* const miscSection = SectionMiscSettings;
    const char* const loadingSection = SectionDataFileLoading;
    std::vector<SettingKey> keys{
        key<Conn, &C::dbConnOption>(connSection, "dbConnOption", Option),
        key<Conn, &C::dbAdvFile>(connSection, "dbAdvFile", Text),
        key<Conn, &C::dbServer>(connSection, "dbServer", Text),
        key<Conn, &C::dbDatabase>(connSection, "dbDatabase", Text),
        key<Conn, &C::dbSourceFile>(connSection, "dbSourceFile", Text),
        key<Map, &M::dbSourceType>(mappingSection, "dbSourceType", Text, Upper),
        key<Conn, &C::dbClientCursor>(connSection, "dbClientCursor", CheckBox),
        key<Map, &M::DeviceCode>(mappingSection, "DeviceCode", Text),
        key<Map, &M::MachineOption>(mappingSection, "MachineOption", Option),
        key<Map, &M::MachineField>(mappingSection, "MachineField", Text),
        key<Map, &M::ProductOption>(mappingSection, "ProductOption", Option),
        key<Map, &M::ProductField>(mappingSection, "ProductField", Text),
        key<Map, &M::UDF1Option>(mappingSection, "UDF1Option", Option),
        key<Map, &M::UDF1Field>(mappingSection, "UDF1Field", Text),
        key<Map, &M::UDF2Option>(mappingSection, "UDF2Option", Option),
        key<Map, &M::UDF2Field>(mappingSection, "UDF2Field", Text),
        key<Map, &M::MachineLock>(mappingSection, "MachineLock", CheckBox),
        key<Map, &M::DefaultsSwitch>(mappingSection, "DefaultsSwitch", CheckBox),
        key<Map, &M::DefaultsOverride>(mappingSection, "DefaultsOverride", CheckBox),
        key<Coll, &D::PollEnable>(collectionSection, "PollEnable", CheckBox),
        key<Coll, &D::PollRate>(collectionSection, "PollRate", Number),
        key<Coll, &D::ScanSamples>(collectionSection, "ScanSamples", Number),
        key<Coll, &D::AgeEnable>(collectionSection, "AgeEnable", CheckBox),
        key<Coll, &D::MaxAge>(collectionSection, "MaxAge", Number),
        key<Tags, &B::Machine>(batchSection, "Machine", Text),
        key<Tags, &B::Product>(batchSection, "Product", Text),
        key<Tags, &B::UDF1>(batchSection, "UDF1", Text),
        key<Tags, &B::UDF2>(batchSection, "UDF2", Text),
        key<Tags, &B::MachineType>(batchSection, "MachineType", Number),
        key<Misc, &X::DelayPoll>(miscSection, "DelayPoll", Number),
        key<Misc, &X::AutoMinimize>(miscSection, "AutoMinimize", CheckBox),
        key<Misc, &X::RequirePasscode>(miscSection, "RequirePasscode", CheckBox),
        key<Misc, &X::PassCode>(miscSection, "PassCode", Number, AsWritten, Secret),
        key<Misc, &X::DebugWindow>(miscSection, "DebugWindow", CheckBox),
        key<Misc, &X::SyncLocalDT>(miscSection, "SyncLocalDT", CheckBox),
        key<Misc, &X::xAllowMI>(miscSection, "xAllowMI", CheckBox),
        key<Misc, &X::ConfigCode>(miscSection, "ConfigCode", Text, AsWritten, Secret),
        key<Misc, &X::SetupCodeConstant>(miscSection, "SetupCodeConstant", Text, AsWritten, Secret),
        key<Conn, &C::dbClean>(connSection, "dbClean", CheckBox),
        key<Conn, &C::dbCleanSource>(connSection, "dbCleanSource", Text),
        key<Conn, &C::dbSourceConnOption>(connSection, "dbSourceConnOption", Option),
        key<Conn, &C::dbSourceServer>(connSection, "dbSourceServer", Text),
        key<Conn, &C::dbSourceDatabase>(connSection, "dbSourceDatabase", Text),
        key<Conn, &C::dbSourceSAM>(connSection, "dbSourceSAM", Text, Upper),
        key<Conn, &C::dbSourceUserID>(connSection, "dbSourceUserID", Text),
        key<Conn, &C::dbSourceUserPassword>(connSection, "dbSourceUserPassword", Text, AsWritten,
                                            Secret),
        key<Conn, &C::dbServerKind>(connSection, "dbServerKind", Text, Upper),
        key<Conn, &C::dbSourceServerKind>(connSection, "dbSourceServerKind", Text, Upper),
        // A driver named by its file is loaded into the relay.
        key<Conn, &C::dbOdbcDriver>(connSection, "dbOdbcDriver", Text, AsWritten, NotSecret,
                                    LocalOnly),
        key<Conn, &C::dbLoginTimeout>(connSection, "dbLoginTimeout", Number),
        key<Conn, &C::dbTargetUserID>(connSection, "dbTargetUserID", Text),
        key<Conn, &C::dbTargetPassword>(connSection, "dbTargetPassword", Text, AsWritten, Secret),
    };
    addMappingRows(keys);
    keys.push_back(key<Map, &M::ValidationMode>(mappingSection, "ValidationMode", Option));
    for (auto&& fileKey : {
             key<Load, &F::Enabled>(loadingSection, "Enabled", CheckBox),
             key<Load, &F::LayoutCode>(loadingSection, "LayoutCode", Text, Upper),
             key<Load, &F::FileExtension>(loadingSection, "FileExtension", Text),
             key<Load, &F::ActiveFolder>(loadingSection, "ActiveFolder", Text),
             key<Load, &F::PostLoadOption>(loadingSection, "PostLoadOption", Option),
             key<Load, &F::ArchiveFolder>(loadingSection, "ArchiveFolder", Text),
             key<Load, &F::StableSeconds>(loadingSection, "StableSeconds", Number),
             key<Load, &F::DateOrder>(loadingSection, "DateOrder", Text, Upper),
         })
        keys.push_back(fileKey);
    // Added after the classic keys, so the classic step numbers stay as they were.
    // The programs "Shutdown PC" and "Restart PC" run.
    keys.push_back(key<Misc, &X::ShutdownCommand>(miscSection, "ShutdownCommand", Text, AsWritten,
                                                  NotSecret, LocalOnly));
    keys.push_back(key<Misc, &X::RestartCommand>(miscSection, "RestartCommand", Text, AsWritten,
                                                 NotSecret, LocalOnly));
    keys.push_back(key<Conn, &C::dbQueryTimeout>(connSection, "dbQueryTimeout", Number));
    keys.push_back(
        key<Coll, &D::RetryFailedMinutes>(collectionSection, "RetryFailedMinutes", Number));
    // How many missed samples one scan relays after a gap; the rest follow at the next scans.
    keys.push_back(key<Coll, &D::CatchUpSamples>(collectionSection, "CatchUpSamples", Number));
    // Set locally only: from the central database they could only lower the protection of the
    // connection that carries the passwords.
    keys.push_back(key<Conn, &C::dbEncrypt>(connSection, "dbEncrypt", Number, AsWritten, NotSecret,
                                            LocalOnly));
    keys.push_back(
        key<Conn, &C::dbCaFile>(connSection, "dbCaFile", Text, AsWritten, NotSecret, LocalOnly));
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
