#include "fileload/DataFileText.h"

#include <QFile>
#include <QStringDecoder>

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

std::optional<QStringList> readDataFileLines(const QString& path, QString& why) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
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
    return dataFileLines(decodeDataFileText(bytes));
}

} // namespace tqc
