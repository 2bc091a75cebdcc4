#pragma once

#include <QString>

namespace tqc {

class UserPrompt;

// Profile-file access to one sectioned settings file: case-insensitive section and key names,
// first occurrence wins, values cut to 254 characters, an empty value reads as the default.
QString ReadIniValue(const QString& filePath, const QString& section, const QString& key,
                     const QString& defaultValue);

// Creates file, section or key as needed and keeps every other line as it was. On failure asks
// `prompt` to show "Error writing to .ini file: " + the system error number and returns false.
bool WriteIniValue(const QString& filePath, const QString& section, const QString& key,
                   const QString& value, UserPrompt& prompt);

} // namespace tqc
