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
SettingKey key(const char* section, const char* name, SettingKind kind, RemoteAccess remote,
               ReadingRule reading = ReadingRule::AsWritten) {
    return {QLatin1String(section),
            QLatin1String(name),
            kind,
            reading,
            remote == RemoteAccess::Secret,
            remote,
            &memberOf<Section, Field>};
}

constexpr auto Text = SettingKind::Text;
constexpr auto Number = SettingKind::Number;
constexpr auto CheckBox = SettingKind::CheckBox;
constexpr auto Option = SettingKind::OptionIndex;
constexpr auto Upper = ReadingRule::UpperCase;

// The central database tunes the relay from afar without touching where its data goes.
constexpr auto Tuning = RemoteAccess::Writable;
// Paths, servers, databases, logins, encryption and connection kinds: a remote change could send
// the data, the passwords or the relay's own files elsewhere, or cut the relay off for good.
constexpr auto Where = RemoteAccess::WhereDataGoes;
// The device code keys the status row and every batch: changed from afar, the relay would answer
// under another name or save its samples again.
constexpr auto Identity = RemoteAccess::DeviceIdentity;
// A program or driver named from afar would run code of the sender's choosing.
constexpr auto Program = RemoteAccess::RunsProgram;
// Passwords and codes guard this machine and its connections; they are set where they are used.
constexpr auto Secret = RemoteAccess::Secret;
// Start delay, second instances, the closing code and the clock: how this machine runs the relay.
constexpr auto Machine = RemoteAccess::ThisMachine;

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

// Mappings and their validation limits are tuning.
void addMappingRows(std::vector<SettingKey>& keys) {
    for (int row = 1; row <= MappingRowCount; ++row)
        for (const MapField& field : MapFields)
            keys.push_back({QLatin1String(SectionDataMapping),
                            QString::number(row) + QLatin1String(field.word), Text,
                            ReadingRule::AsWritten, false, Tuning,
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
        key<Conn, &C::dbConnOption>(connSection, "dbConnOption", Option, Where),
        key<Conn, &C::dbAdvFile>(connSection, "dbAdvFile", Text, Where),
        key<Conn, &C::dbServer>(connSection, "dbServer", Text, Where),
        key<Conn, &C::dbDatabase>(connSection, "dbDatabase", Text, Where),
        key<Conn, &C::dbSourceFile>(connSection, "dbSourceFile", Text, Where),
        // Which instrument database the relay reads, and how.
        key<Map, &M::dbSourceType>(mappingSection, "dbSourceType", Text, Where, Upper),
        key<Conn, &C::dbClientCursor>(connSection, "dbClientCursor", CheckBox, Where),
        key<Map, &M::DeviceCode>(mappingSection, "DeviceCode", Text, Identity),
        key<Map, &M::MachineOption>(mappingSection, "MachineOption", Option, Tuning),
        key<Map, &M::MachineField>(mappingSection, "MachineField", Text, Tuning),
        key<Map, &M::ProductOption>(mappingSection, "ProductOption", Option, Tuning),
        key<Map, &M::ProductField>(mappingSection, "ProductField", Text, Tuning),
        key<Map, &M::UDF1Option>(mappingSection, "UDF1Option", Option, Tuning),
        key<Map, &M::UDF1Field>(mappingSection, "UDF1Field", Text, Tuning),
        key<Map, &M::UDF2Option>(mappingSection, "UDF2Option", Option, Tuning),
        key<Map, &M::UDF2Field>(mappingSection, "UDF2Field", Text, Tuning),
        key<Map, &M::MachineLock>(mappingSection, "MachineLock", CheckBox, Tuning),
        key<Map, &M::DefaultsSwitch>(mappingSection, "DefaultsSwitch", CheckBox, Tuning),
        key<Map, &M::DefaultsOverride>(mappingSection, "DefaultsOverride", CheckBox, Tuning),
        key<Coll, &D::PollEnable>(collectionSection, "PollEnable", CheckBox, Tuning),
        key<Coll, &D::PollRate>(collectionSection, "PollRate", Number, Tuning),
        key<Coll, &D::ScanSamples>(collectionSection, "ScanSamples", Number, Tuning),
        key<Coll, &D::AgeEnable>(collectionSection, "AgeEnable", CheckBox, Tuning),
        key<Coll, &D::MaxAge>(collectionSection, "MaxAge", Number, Tuning),
        key<Tags, &B::Machine>(batchSection, "Machine", Text, Tuning),
        key<Tags, &B::Product>(batchSection, "Product", Text, Tuning),
        key<Tags, &B::UDF1>(batchSection, "UDF1", Text, Tuning),
        key<Tags, &B::UDF2>(batchSection, "UDF2", Text, Tuning),
        key<Tags, &B::MachineType>(batchSection, "MachineType", Number, Tuning),
        // A long delay would keep a restarted relay from answering for hours.
        key<Misc, &X::DelayPoll>(miscSection, "DelayPoll", Number, Machine),
        key<Misc, &X::AutoMinimize>(miscSection, "AutoMinimize", CheckBox, Tuning),
        // Whether closing the relay on its desk asks for the code.
        key<Misc, &X::RequirePasscode>(miscSection, "RequirePasscode", CheckBox, Machine),
        key<Misc, &X::PassCode>(miscSection, "PassCode", Number, Secret),
        key<Misc, &X::DebugWindow>(miscSection, "DebugWindow", CheckBox, Tuning),
        key<Misc, &X::SyncLocalDT>(miscSection, "SyncLocalDT", CheckBox, Machine),
        // A second instance would relay the same samples again.
        key<Misc, &X::xAllowMI>(miscSection, "xAllowMI", CheckBox, Machine),
        key<Misc, &X::ConfigCode>(miscSection, "ConfigCode", Text, Secret),
        key<Misc, &X::SetupCodeConstant>(miscSection, "SetupCodeConstant", Text, Secret),
        // The clean copy replaces the source file at start-up.
        key<Conn, &C::dbClean>(connSection, "dbClean", CheckBox, Where),
        key<Conn, &C::dbCleanSource>(connSection, "dbCleanSource", Text, Where),
        key<Conn, &C::dbSourceConnOption>(connSection, "dbSourceConnOption", Option, Where),
        key<Conn, &C::dbSourceServer>(connSection, "dbSourceServer", Text, Where),
        key<Conn, &C::dbSourceDatabase>(connSection, "dbSourceDatabase", Text, Where),
        key<Conn, &C::dbSourceSAM>(connSection, "dbSourceSAM", Text, Where, Upper),
        key<Conn, &C::dbSourceUserID>(connSection, "dbSourceUserID", Text, Where),
        key<Conn, &C::dbSourceUserPassword>(connSection, "dbSourceUserPassword", Text, Secret),
        key<Conn, &C::dbServerKind>(connSection, "dbServerKind", Text, Where, Upper),
        key<Conn, &C::dbSourceServerKind>(connSection, "dbSourceServerKind", Text, Where, Upper),
        key<Conn, &C::dbOdbcDriver>(connSection, "dbOdbcDriver", Text, Program),
        // Too short a time-out cuts the relay off from a slow server.
        key<Conn, &C::dbLoginTimeout>(connSection, "dbLoginTimeout", Number, Where),
        key<Conn, &C::dbTargetUserID>(connSection, "dbTargetUserID", Text, Where),
        key<Conn, &C::dbTargetPassword>(connSection, "dbTargetPassword", Text, Secret),
    };
    addMappingRows(keys);
    keys.push_back(key<Map, &M::ValidationMode>(mappingSection, "ValidationMode", Option, Tuning));
    // The loader moves, deletes and writes files in the folders these keys name.
    for (auto&& fileKey : {
             key<Load, &F::Enabled>(loadingSection, "Enabled", CheckBox, Where),
             key<Load, &F::LayoutCode>(loadingSection, "LayoutCode", Text, Where, Upper),
             key<Load, &F::FileExtension>(loadingSection, "FileExtension", Text, Where),
             key<Load, &F::ActiveFolder>(loadingSection, "ActiveFolder", Text, Where),
             key<Load, &F::PostLoadOption>(loadingSection, "PostLoadOption", Option, Where),
             key<Load, &F::ArchiveFolder>(loadingSection, "ArchiveFolder", Text, Where),
             key<Load, &F::StableSeconds>(loadingSection, "StableSeconds", Number, Where),
             key<Load, &F::DateOrder>(loadingSection, "DateOrder", Text, Where, Upper),
         })
        keys.push_back(fileKey);
    // Added after the classic keys, so the classic step numbers stay as they were.
    // The programs "Shutdown PC" and "Restart PC" run.
    keys.push_back(key<Misc, &X::ShutdownCommand>(miscSection, "ShutdownCommand", Text, Program));
    keys.push_back(key<Misc, &X::RestartCommand>(miscSection, "RestartCommand", Text, Program));
    keys.push_back(key<Conn, &C::dbQueryTimeout>(connSection, "dbQueryTimeout", Number, Where));
    keys.push_back(
        key<Coll, &D::RetryFailedMinutes>(collectionSection, "RetryFailedMinutes", Number, Tuning));
    // How many missed samples one scan relays after a gap; the rest follow at the next scans.
    keys.push_back(
        key<Coll, &D::CatchUpSamples>(collectionSection, "CatchUpSamples", Number, Tuning));
    // From the central database they could only lower the protection of the connection that
    // carries the passwords.
    keys.push_back(key<Conn, &C::dbEncrypt>(connSection, "dbEncrypt", Number, Where));
    keys.push_back(key<Conn, &C::dbCaFile>(connSection, "dbCaFile", Text, Where));
    return keys;
}

const Settings& defaults() {
    static const Settings initial;
    return initial;
}

} // namespace

QString localOnlyReason(RemoteAccess access) {
    switch (access) {
    case RemoteAccess::Writable:
        break;
    case RemoteAccess::WhereDataGoes:
        return QStringLiteral("it says where data, files, servers or logins go");
    case RemoteAccess::DeviceIdentity:
        return QStringLiteral("it is the device identity of the relay's batches and status row");
    case RemoteAccess::RunsProgram:
        return QStringLiteral("it names a program or driver the relay runs");
    case RemoteAccess::Secret:
        return QStringLiteral("it is a password or access code");
    case RemoteAccess::ThisMachine:
        return QStringLiteral("it says how this machine runs the relay");
    }
    return {};
}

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
