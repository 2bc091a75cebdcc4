#include "settings/IniFile.h"

#include "platform/UserPrompt.h"
#include "settings/IniDocument.h"
#include "settings/SettingsFileIo.h"

#include <cerrno>

namespace tqc {

namespace {

constexpr qsizetype MaxValueLength = 254;

QString cutToMaxLength(const QString& value) {
    if (value.size() <= MaxValueLength)
        return value;
    qsizetype length = MaxValueLength;
    if (value.at(length - 1).isHighSurrogate())
        --length; // never leave half a character
    return value.left(length);
}

bool hasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// A name or value the line format cannot hold would change other lines of the file: a line
// break starts a new key or section, '=' ends a key name, ']' ends a section name.
bool representable(const QString& section, const QString& key, const QString& value) {
    return !section.trimmed().isEmpty() && !key.trimmed().isEmpty() && !hasLineBreak(section) &&
           !hasLineBreak(key) && !hasLineBreak(value) && !section.contains(QLatin1Char(']')) &&
           !key.contains(QLatin1Char('='));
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

IniDocument ReadIniDocument(const QString& filePath) {
    QByteArray content;
    if (readWholeFile(filePath, content) != 0)
        return IniDocument();
    return IniDocument(content);
}

QString ReadIniValue(const IniDocument& document, const QString& section, const QString& key,
                     const QString& defaultValue) {
    const QString value = document.value(section, key).value_or(QString());
    return value.isEmpty() ? defaultValue : cutToMaxLength(value);
}

QString ReadIniValue(const QString& filePath, const QString& section, const QString& key,
                     const QString& defaultValue) {
    return ReadIniValue(ReadIniDocument(filePath), section, key, defaultValue);
}

bool WriteIniValue(const QString& filePath, const QString& section, const QString& key,
                   const QString& value, UserPrompt& prompt) {
    return WriteIniValues(filePath, {{section, key, value}}, prompt);
}

bool WriteIniValues(const QString& filePath, const QList<IniEntry>& entries, UserPrompt& prompt) {
    const int error = writeValues(filePath, entries);
    if (error == 0)
        return true;
    prompt.inform(QStringLiteral("Error writing to .ini file: ") + QString::number(error));
    return false;
}

} // namespace tqc
