#include "fileload/DataFileText.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tqc {

QString decodeDataFileText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

QStringList dataFileLines(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast(); // the end of the last line, or an empty text
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

std::optional<DataFileContent> readDataFile(const QString& path, QString& why) {
    // No link is followed and a pipe cannot hold the program up: the path is opened without
    // following a link, without waiting for a writer, and read only when it is a regular file.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = QStringLiteral("The file cannot be read: ") + qt_error_string(errno);
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        why = QStringLiteral("It is not a regular file");
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        why = QStringLiteral("The file cannot be read: ") + file.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = file.read(MaxDataFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        why = QStringLiteral("The file cannot be read: ") + file.errorString();
        return std::nullopt;
    }
    if (bytes.size() > MaxDataFileBytes) {
        why = QStringLiteral("The file is larger than %1 bytes").arg(MaxDataFileBytes);
        return std::nullopt;
    }
    return DataFileContent{dataFileLines(decodeDataFileText(bytes)), bytes.endsWith('\n')};
}

} // namespace tqc
