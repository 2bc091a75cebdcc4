#include "settings/IniFile.h"

#include "platform/UserPrompt.h"
#include "settings/IniDocument.h"
#include "settings/SettingsFileIo.h"

#include <algorithm>
#include <cerrno>

namespace tqc {

namespace {

QString cutToMaxLength(const QString& value) {
    if (value.size() <= MaxSettingValueLength)
        return value;
    qsizetype length = MaxSettingValueLength;
    if (value.at(length - 1).isHighSurrogate())
        --length; // never leave half a character
    return value.left(length);
}

bool endsLine(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::Null;
}

// A name or value the line format cannot hold would change other lines of the file: a line
// break starts a new key or section, '=' ends a key name, ']' ends a section name, a key
// starting with '[' reads back as a section.
bool representable(const QString& section, const QString& key, const QString& value) {
    return isSettingName(section.trimmed()) && isSettingName(key.trimmed()) &&
           std::none_of(value.cbegin(), value.cend(), endsLine);
}

// The first error met; the values that can be written are written all the same.
int writeValues(const QString& filePath, const QList<IniEntry>& entries) {
    QByteArray content;
    if (const int error = readWholeFile(filePath, content); error != 0 && error != ENOENT)
        return error;
    IniDocument document(content);
    int firstError = 0;
    int written = 0;
    for (const IniEntry& entry : entries) {
        if (!representable(entry.section, entry.key, entry.value)) {
            firstError = firstError != 0 ? firstError : EINVAL;
            continue;
        }
        document.setValue(entry.section, entry.key, entry.value);
        ++written;
    }
    if (written == 0)
        return firstError;
    const int error = replaceFileAtomically(filePath, document.toBytes());
    return firstError != 0 ? firstError : error;
}

} // namespace

bool isSettingName(const QString& name) {
    static const QString forbidden = QStringLiteral("[]=");
    return !name.isEmpty() && name.size() <= MaxSettingValueLength && name == name.trimmed() &&
           !name.startsWith(u';') && !name.startsWith(u'#') &&
           std::none_of(name.cbegin(), name.cend(), [](QChar c) {
               return c.category() == QChar::Other_Control || forbidden.contains(c);
           });
}

IniDocument readIniDocument(const QString& filePath) {
    QByteArray content;
    if (readWholeFile(filePath, content) != 0)
        return IniDocument();
    return IniDocument(content);
}

QString readIniValue(const IniDocument& document, const QString& section, const QString& key,
                     const QString& defaultValue) {
    const QString value = document.value(section, key).value_or(QString());
    return value.isEmpty() ? defaultValue : cutToMaxLength(value);
}

QString readIniValue(const QString& filePath, const QString& section, const QString& key,
                     const QString& defaultValue) {
    return readIniValue(readIniDocument(filePath), section, key, defaultValue);
}

bool writeIniValue(const QString& filePath, const QString& section, const QString& key,
                   const QString& value, UserPrompt& prompt) {
    return writeIniValues(filePath, {{section, key, value}}, prompt);
}

bool writeIniValues(const QString& filePath, const QList<IniEntry>& entries, UserPrompt& prompt) {
    const int error = writeValues(filePath, entries);
    if (error == 0)
        return true;
    prompt.inform(QStringLiteral("Error writing to .ini file: ") + QString::number(error));
    return false;
}

} // namespace tqc
