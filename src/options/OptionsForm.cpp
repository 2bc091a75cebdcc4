#include "options/OptionsForm.h"

#include "platform/UserPrompt.h"
#include "settings/IniFile.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLoader.h"
#include "source/SourceType.h"

#include <utility>

namespace tqc {

namespace {

// The keys the dialog writes, in the order they have always been written. Each row is a key of
// the settings file; the mapping rows are spelled out where they stand.
QList<const SettingKey*> buildSaveOrder() {
    QList<const SettingKey*> order;
    const auto add = [&order](const char* section, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const SettingKey* key = findSettingKey(QLatin1String(section), QLatin1String(name));
            Q_ASSERT(key); // a name missing from the key table is a mistake in this list
            order.append(key);
        }
    };
    add(SectionConnections,
        {"dbConnOption", "dbSourceConnOption", "dbAdvFile", "dbServer", "dbDatabase",
         "dbSourceServer", "dbSourceDatabase", "dbSourceFile", "dbClientCursor"});
    add(SectionDataMapping,
        {"dbSourceType", "DeviceCode", "MachineOption", "MachineField", "ProductOption",
         "ProductField", "UDF1Option", "UDF1Field", "UDF2Option", "UDF2Field"});
    for (int row = 1; row <= MappingRowCount; ++row)
        for (const char* word : {"Active", "Field", "Item", "Desc", "Conv", "AvgH", "AvgL", "MaxH",
                                 "MaxL", "MinH", "MinL"})
            order.append(findSettingKey(QLatin1String(SectionDataMapping),
                                        QString::number(row) + QLatin1String(word)));
    add(SectionDataMapping,
        {"ValidationMode", "MachineLock", "DefaultsSwitch", "DefaultsOverride"});
    add(SectionDataCollection, {"PollEnable", "PollRate", "ScanSamples", "AgeEnable", "MaxAge"});
    add(SectionMiscSettings, {"DelayPoll", "AutoMinimize", "RequirePasscode", "PassCode",
                              "DebugWindow", "SyncLocalDT", "xAllowMI"});
    // The keys of this platform, after the classic ones so that the classic order stands.
    add(SectionConnections, {"dbServerKind", "dbSourceServerKind", "dbOdbcDriver", "dbLoginTimeout",
                             "dbTargetUserID", "dbTargetPassword", "dbEncrypt", "dbCaFile"});
    add(SectionMiscSettings, {"ConfigCode", "SetupCodeConstant"});
    return order;
}

} // namespace

OptionsForm::OptionsForm(QString iniPath)
    : m_iniPath(std::move(iniPath)) {}

void OptionsForm::load() {
    values = Settings{};
    for (const SettingKey& key : settingKeys())
        (void)key.assign(readIniValue(m_iniPath, key.section, key.key, key.defaultText()),
                         values); // a bad value keeps the default, as in the main window
}

bool OptionsForm::validateSettings(UserPrompt& prompt) {
    m_saved = false;
    // Without a device code the relay cannot tell its batches from others' and would save the
    // same sample again; the relay would refuse to start with it anyway.
    if (values.mapping.DeviceCode.trimmed().isEmpty()) {
        prompt.inform(OptionsTexts::DeviceCodeRequired, OptionsTexts::MessageTitle);
        return false;
    }
    const bool allWritten = SaveSettings(prompt);
    m_saved = true;
    return allWritten;
}

bool OptionsForm::SaveSettings(UserPrompt& prompt) const {
    return saveSettingKeys(m_iniPath, values, saveOrder(), prompt);
}

const QList<const SettingKey*>& OptionsForm::saveOrder() {
    static const QList<const SettingKey*> order = buildSaveOrder();
    return order;
}

OptionsEnabling OptionsForm::enablingState() const {
    const DataMappingSettings& mapping = values.mapping;
    constexpr qint16 UseSourceField = 0;
    return {
        .pollRate = values.collection.PollEnable,
        .maxAge = values.collection.AgeEnable,
        .machineField = mapping.MachineOption == UseSourceField,
        .machineLockAndOverride = mapping.MachineOption != UseSourceField,
        .productField = mapping.ProductOption == UseSourceField,
        .udf1Field = mapping.UDF1Option == UseSourceField,
        .udf2Field = mapping.UDF2Option == UseSourceField,
    };
}

QString OptionsForm::acceptItemCode(const QString& text) {
    if (text.isEmpty())
        return text;
    bool whole = false;
    (void)text.trimmed().toInt(&whole);
    return whole ? text : QString();
}

std::optional<QString> OptionsForm::sourceProbeQuery(const QString& sourceType) {
    const std::optional<SourceType> type = sourceTypeNamed(sourceType.toUpper(), 0);
    return type ? std::optional(type->probeQuery) : std::nullopt;
}

} // namespace tqc
