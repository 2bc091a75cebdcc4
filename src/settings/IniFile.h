#pragma once

#include "settings/IniDocument.h"

#include <QList>
#include <QString>

namespace tqc {

class UserPrompt;

// Values longer than this are cut when read.
inline constexpr qsizetype MaxSettingValueLength = 254;

// Whether `name` can name a section or key and read back as written: not empty, at most
// MaxSettingValueLength characters, printable (no control characters), without '[', ']' or '=',
// not starting with ';' or '#' (a comment) and without blanks around it.
bool isSettingName(const QString& name);

// One value to write: section, key and the value's text.
struct IniEntry {
    QString section;
    QString key;
    QString value;
};

// Profile-file access to one sectioned settings file (UTF-8 text, CRLF or LF, a UTF-8 BOM
// allowed): case-insensitive section and key names, blanks around names and values ignored,
// first occurrence wins, values cut to 254 characters, an empty value reads as the default, as
// does a missing file, section or key.
QString readIniValue(const QString& filePath, const QString& section, const QString& key,
                     const QString& defaultValue);

// The file as one document, read once for many values; an unreadable or missing file is an empty
// document (every value reads as its default).
IniDocument readIniDocument(const QString& filePath);
// readIniValue's rules applied to a document already read.
QString readIniValue(const IniDocument& document, const QString& section, const QString& key,
                     const QString& defaultValue);

// Creates file, section or key as needed and keeps every other line as it was. The file is
// replaced as a whole (never left half written) and is readable by its owner only. On failure
// asks `prompt` to show "Error writing to .ini file: " + the system error number and returns
// false; a section or key that is no setting name (isSettingName, blanks around it aside) or a
// value with a line break or NUL fails with EINVAL instead of spilling into other lines.
bool writeIniValue(const QString& filePath, const QString& section, const QString& key,
                   const QString& value, UserPrompt& prompt);

// writeIniValue for many values at once, in the order given, with one replacement of the file
// (a whole dialog's worth of keys costs one write to the disk, not one per key). A value the
// line format cannot hold is skipped and the others are still written; the first failure is
// shown once. True when every value was written.
bool writeIniValues(const QString& filePath, const QList<IniEntry>& entries, UserPrompt& prompt);

} // namespace tqc
