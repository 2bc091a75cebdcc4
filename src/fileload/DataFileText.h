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

// What a data file held when it was read: its lines, and whether the last of them was ended
// (a writer that is still at work has usually not ended its last line yet).
struct DataFileContent {
    QStringList lines;
    bool lastLineEnded = false;
};

// The content of the regular file at `path`; nothing when it cannot be read, with the reason in
// `why`. A symbolic link, a named pipe or anything else that is not a regular file is refused
// without being followed or opened for reading.
std::optional<DataFileContent> readDataFile(const QString& path, QString& why);

} // namespace tqc
