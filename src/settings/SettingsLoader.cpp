#include "settings/SettingsLoader.h"

#include "log/DiagnosticLogs.h"
#include "platform/ProgramIdentity.h"
#include "settings/IniFile.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsFile.h"

namespace tqc {

namespace {

bool isFileLoadingKey(const SettingKey& key) {
    return key.section == QLatin1String(SectionDataFileLoading);
}

} // namespace

SettingFault readSettingKey(const IniDocument& file, const SettingKey& key, Settings& settings) {
    const QString text = readIniValue(file, key.section, key.key, key.defaultText());
    // A NUL inside a value is damage, not data: the value is kept out whatever its kind.
    if (text.contains(QChar(0)))
        return {&key, text, ConversionFault::TypeMismatch};
    return {&key, text, key.assign(text, settings)};
}

QList<SettingFault> GetSettings(const QString& iniPath, Settings& settings, DiagnosticLogs& logs) {
    QList<SettingFault> faults;
    // One reading of the file serves every key.
    const IniDocument file = readIniDocument(iniPath);
    // The mapping rows are read afresh: a row missing from the file must not keep old values.
    settings.mapping.MapRows = {};
    const SettingKey* const debugWindow =
        findSettingKey(QLatin1String(SectionMiscSettings), QStringLiteral("DebugWindow"));
    qint16 step = 0;
    for (const SettingKey& key : settingKeys()) {
        ++step;
        const SettingFault read = readSettingKey(file, key, settings);
        if (read.fault != ConversionFault::None)
            faults.append(read);
        // The "Data File Loading" section keeps a bad value out without a word.
        if (read.fault != ConversionFault::None && !isFileLoadingKey(key))
            logs.reportError(QStringLiteral("basMod1"), QStringLiteral("GetSettings"), step,
                             programTitle(), QString::number(static_cast<int>(read.fault)),
                             describe(read.fault) + QLatin1String(" in ") + key.key);
        if (&key == debugWindow)
            logs.setEnabled(settings.misc.DebugWindow);
    }
    return faults;
}

void readDataFileLoadingSettings(const QString& iniPath, Settings& settings) {
    const IniDocument file = readIniDocument(iniPath);
    for (const SettingKey* key : settingKeysOf(QLatin1String(SectionDataFileLoading)))
        readSettingKey(file, *key, settings); // a bad value keeps the previous one
}

bool saveSettingKeys(const QString& iniPath, const Settings& settings,
                     const QList<const SettingKey*>& keys, UserPrompt& prompt) {
    QList<IniEntry> entries;
    entries.reserve(keys.size());
    for (const SettingKey* key : keys)
        entries.append({key->section, key->key, key->storedText(settings)});
    return writeIniValues(iniPath, entries, prompt);
}

} // namespace tqc
