#include "settings/SettingsLoader.h"

#include "monitor/DiagnosticLogs.h"
#include "settings/IniFile.h"
#include "settings/SettingValue.h"
#include "settings/SettingsFile.h"

#include <type_traits>
#include <variant>

namespace tqc {

namespace {

using Member = std::variant<QString Settings::*, qint16 Settings::*, bool Settings::*>;

enum class Case { AsWritten, Upper };

struct KeySpec {
    const char* section;
    const char* key;
    Member member;
    Case letters = Case::AsWritten;
};

// Reading order of GetSettings before the mapping rows; the position is the step number that a
// message-log row carries.
const KeySpec MainKeys[] = {
    {SectionConnections, "dbConnOption", &Settings::dbConnOption},
    {SectionConnections, "dbAdvFile", &Settings::dbAdvFile},
    {SectionConnections, "dbServer", &Settings::dbServer},
    {SectionConnections, "dbDatabase", &Settings::dbDatabase},
    {SectionConnections, "dbSourceFile", &Settings::dbSourceFile},
    {SectionDataMapping, "dbSourceType", &Settings::dbSourceType, Case::Upper},
    {SectionConnections, "dbClientCursor", &Settings::dbClientCursor},
    {SectionDataMapping, "DeviceCode", &Settings::DeviceCode},
    {SectionDataMapping, "MachineOption", &Settings::MachineOption},
    {SectionDataMapping, "MachineField", &Settings::MachineField},
    {SectionDataMapping, "ProductOption", &Settings::ProductOption},
    {SectionDataMapping, "ProductField", &Settings::ProductField},
    {SectionDataMapping, "UDF1Option", &Settings::UDF1Option},
    {SectionDataMapping, "UDF1Field", &Settings::UDF1Field},
    {SectionDataMapping, "UDF2Option", &Settings::UDF2Option},
    {SectionDataMapping, "UDF2Field", &Settings::UDF2Field},
    {SectionDataMapping, "MachineLock", &Settings::MachineLock},
    {SectionDataMapping, "DefaultsSwitch", &Settings::DefaultsSwitch},
    {SectionDataMapping, "DefaultsOverride", &Settings::DefaultsOverride},
    {SectionDataCollection, "PollEnable", &Settings::PollEnable},
    {SectionDataCollection, "PollRate", &Settings::PollRate},
    {SectionDataCollection, "ScanSamples", &Settings::ScanSamples},
    {SectionDataCollection, "AgeEnable", &Settings::AgeEnable},
    {SectionDataCollection, "MaxAge", &Settings::MaxAge},
    {SectionBatchSettings, "Machine", &Settings::Machine},
    {SectionBatchSettings, "Product", &Settings::Product},
    {SectionBatchSettings, "UDF1", &Settings::UDF1},
    {SectionBatchSettings, "UDF2", &Settings::UDF2},
    {SectionBatchSettings, "MachineType", &Settings::MachineType},
    {SectionMiscSettings, "DelayPoll", &Settings::DelayPoll},
    {SectionMiscSettings, "AutoMinimize", &Settings::AutoMinimize},
    {SectionMiscSettings, "RequirePasscode", &Settings::RequirePasscode},
    {SectionMiscSettings, "PassCode", &Settings::PassCode},
    {SectionMiscSettings, "DebugWindow", &Settings::DebugWindow},
    {SectionMiscSettings, "SyncLocalDT", &Settings::SyncLocalDT},
    {SectionMiscSettings, "xAllowMI", &Settings::xAllowMI},
    {SectionMiscSettings, "ConfigCode", &Settings::ConfigCode},
    {SectionMiscSettings, "SetupCodeConstant", &Settings::SetupCodeConstant},
    {SectionConnections, "dbClean", &Settings::dbClean},
    {SectionConnections, "dbCleanSource", &Settings::dbCleanSource},
    {SectionConnections, "dbSourceConnOption", &Settings::dbSourceConnOption},
    {SectionConnections, "dbSourceServer", &Settings::dbSourceServer},
    {SectionConnections, "dbSourceDatabase", &Settings::dbSourceDatabase},
    {SectionConnections, "dbSourceSAM", &Settings::dbSourceSAM, Case::Upper},
    {SectionConnections, "dbSourceUserID", &Settings::dbSourceUserID},
    {SectionConnections, "dbSourceUserPassword", &Settings::dbSourceUserPassword},
    {SectionConnections, "dbServerKind", &Settings::dbServerKind, Case::Upper},
    {SectionConnections, "dbSourceServerKind", &Settings::dbSourceServerKind, Case::Upper},
    {SectionConnections, "dbOdbcDriver", &Settings::dbOdbcDriver},
    {SectionConnections, "dbLoginTimeout", &Settings::dbLoginTimeout},
    {SectionConnections, "dbTargetUserID", &Settings::dbTargetUserID},
    {SectionConnections, "dbTargetPassword", &Settings::dbTargetPassword},
};

const KeySpec ValidationModeKey = {SectionDataMapping, "ValidationMode", &Settings::ValidationMode};

const KeySpec DataFileLoadingKeys[] = {
    {SectionDataFileLoading, "Enabled", &Settings::Enabled},
    {SectionDataFileLoading, "LayoutCode", &Settings::LayoutCode, Case::Upper},
    {SectionDataFileLoading, "FileExtension", &Settings::FileExtension},
    {SectionDataFileLoading, "ActiveFolder", &Settings::ActiveFolder},
    {SectionDataFileLoading, "PostLoadOption", &Settings::PostLoadOption},
    {SectionDataFileLoading, "ArchiveFolder", &Settings::ArchiveFolder},
    {SectionDataFileLoading, "StableSeconds", &Settings::StableSeconds},
    {SectionDataFileLoading, "DateOrder", &Settings::DateOrder, Case::Upper},
};

// Mapping row keys: the row number followed by the field word, in reading order.
struct MapField {
    const char* word;
    QString MapRow::*member;
};
const MapField MapFields[] = {
    {"Active", &MapRow::Active}, {"Field", &MapRow::Field}, {"Item", &MapRow::Item},
    {"Desc", &MapRow::Desc},     {"Conv", &MapRow::Conv},   {"AvgH", &MapRow::AvgH},
    {"AvgL", &MapRow::AvgL},     {"MaxH", &MapRow::MaxH},   {"MaxL", &MapRow::MaxL},
    {"MinH", &MapRow::MinH},     {"MinL", &MapRow::MinL},
};

// The designed defaults are the member initialisers of Settings and MapRow.
const Settings& defaults() {
    static const Settings initial;
    return initial;
}

// Reads one key into its member, passing the designed default as the default text.
ConversionFault readKey(const QString& iniPath, const KeySpec& spec, Settings& settings) {
    const auto read = [&](const QString& defaultText) {
        return ReadIniValue(iniPath, QLatin1String(spec.section), QLatin1String(spec.key),
                            defaultText);
    };
    return std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(settings.*member)>;
            const T& initial = defaults().*member;
            if constexpr (std::is_same_v<T, QString>) {
                const QString text = read(initial);
                settings.*member = spec.letters == Case::Upper ? text.toUpper() : text;
                return ConversionFault::None;
            } else if constexpr (std::is_same_v<T, bool>) {
                return settingToBool(read(QLatin1String(initial ? "1" : "0")), settings.*member);
            } else {
                return settingToInt16(read(QString::number(initial)), settings.*member);
            }
        },
        spec.member);
}

// Reads keys in order, numbering the steps from `step`; reports faults while the logs are on.
void readLoggedKeys(const QString& iniPath, const KeySpec* begin, const KeySpec* end, qint16& step,
                    Settings& settings, DiagnosticLogs& logs) {
    for (const KeySpec* spec = begin; spec != end; ++spec) {
        ++step;
        const ConversionFault fault = readKey(iniPath, *spec, settings);
        if (fault != ConversionFault::None)
            logs.reportError(QStringLiteral("basMod1"), QStringLiteral("GetSettings"), step,
                             QStringLiteral("Travenor QC"),
                             QString::number(static_cast<int>(fault)),
                             describe(fault) + QLatin1String(" in ") + QLatin1String(spec->key));
        if (spec->member == Member(&Settings::DebugWindow))
            logs.setEnabled(settings.DebugWindow);
    }
}

void readMappingRows(const QString& iniPath, qint16& step, Settings& settings) {
    const MapRow erased;
    for (int row = 1; row <= MappingRowCount; ++row) {
        MapRow& target = settings.MapRows[row - 1];
        target = erased;
        for (const MapField& field : MapFields) {
            ++step;
            target.*field.member = ReadIniValue(iniPath, QLatin1String(SectionDataMapping),
                                                QString::number(row) + QLatin1String(field.word),
                                                erased.*field.member);
        }
    }
}

} // namespace

void GetSettings(const QString& iniPath, Settings& settings, DiagnosticLogs& logs) {
    qint16 step = 0;
    readLoggedKeys(iniPath, std::begin(MainKeys), std::end(MainKeys), step, settings, logs);
    readMappingRows(iniPath, step, settings);
    readLoggedKeys(iniPath, &ValidationModeKey, &ValidationModeKey + 1, step, settings, logs);
    ReadDataFileLoadingSettings(iniPath, settings);
}

void ReadDataFileLoadingSettings(const QString& iniPath, Settings& settings) {
    for (const KeySpec& spec : DataFileLoadingKeys)
        (void)readKey(iniPath, spec, settings); // a bad value keeps the previous one
}

} // namespace tqc
