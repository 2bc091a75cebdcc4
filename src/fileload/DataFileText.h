#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tqc {

// Data files are plain single-byte text: decoded as UTF-8 only when the bytes are valid UTF-8,
// otherwise one character per byte.
QString decodeDataFileText(const QByteArray& bytes);

// The lines of a text without their CR LF or LF; a line end at the very end starts no new line.
QStringList dataFileLines(const QString& text);

// The largest data file read: an instrument file holds one sample, so anything bigger is not one.
inline constexpr qint64 MaxDataFileBytes = 16 * 1024 * 1024;

// The decoded lines of a data file; nothing when it cannot be read, with the reason in `why`.
std::optional<QStringList> readDataFileLines(const QString& path, QString& why);

} // namespace tqc
