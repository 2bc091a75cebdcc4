#pragma once

#include "settings/SettingValue.h"
#include "settings/Settings.h"

#include <QList>

namespace tqc {

class DiagnosticLogs;
class IniDocument;
class UserPrompt;
struct SettingKey;

// A value of the file that did not convert, and so did not replace the member's value.
struct SettingFault {
    const SettingKey* key = nullptr;
    QString text; // as the file holds it
    ConversionFault fault = ConversionFault::None;
};

// Reads one key of `file` into `settings`: its value, or its default when it is missing or empty.
SettingFault readSettingKey(const IniDocument& file, const SettingKey& key, Settings& settings);

// Reads every key of the key table (settingKeys()) into `settings`, in its order.
//
// A value that does not convert (a letter in an integer, a number beyond 16 bits, a boolean that
// is neither a number nor True/False) leaves the member as it was and adds a message-log row
// (form "basMod1", procedure "GetSettings", line = the key's step number in that order) while
// the logs are enabled; the remaining keys are still read. The "Data File Loading" keys are read
// last and keep a bad value out silently. The logs follow DebugWindow from the moment it is read,
// so errors after it are logged by its new value.
//
// Holds no window code: the caller then puts DeviceCode into the main window's Device field and
// shows the "Show Data File Loader" button according to fileLoading.Enabled. Returns every value
// that did not convert, for the settings check to name.
QList<SettingFault> GetSettings(const QString& iniPath, Settings& settings, DiagnosticLogs& logs);

// Reads the "Data File Loading" section alone; a value that does not convert is ignored (the
// member keeps its value).
void readDataFileLoadingSettings(const QString& iniPath, Settings& settings);

// Writes the keys in the order given, each in its stored form, in one replacement of the file
// through writeIniValues (which tells the operator of a failure itself). True when all were
// written.
bool saveSettingKeys(const QString& iniPath, const Settings& settings,
                     const QList<const SettingKey*>& keys, UserPrompt& prompt);

} // namespace tqc
