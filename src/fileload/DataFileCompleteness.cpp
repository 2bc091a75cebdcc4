#include "fileload/DataFileCompleteness.h"

#include "fileload/DelimitedField.h"
#include "fileload/SampleRows.h"

namespace tqc {

namespace {

const QString Comma = QStringLiteral(",");

// A count the writer has written in full, or nothing.
std::optional<qint16> countIn(const QString& text) {
    QString unused;
    const auto count = countField(text, QString(), unused);
    return count && *count >= 0 ? count : std::nullopt;
}

// The SNUS sample is its first line: machine, product, comment, date/time, N, N weights, pack
// count.
std::optional<QString> snusMissing(const DataFileContent& content) {
    if (content.lines.size() > 1 || content.lastLineEnded)
        return std::nullopt;
    const DelimitedLine fields(content.lines.first(), Comma);
    const qsizetype needed = 6 + countIn(fields.field(5)).value_or(0);
    if (fields.fieldCount() >= needed)
        return std::nullopt;
    return QStringLiteral("its line holds %1 of %2 fields").arg(fields.fieldCount()).arg(needed);
}

// A header (whose field 4 is the batch size), a line of column names, then a line per
// individual.
std::optional<QString> qtmMissing(const DataFileContent& content) {
    if (content.lines.size() == 1 && !content.lastLineEnded)
        return QStringLiteral("its header line is not finished");
    const auto batchSize = countIn(DelimitedLine(content.lines.first(), Comma).field(4));
    if (!batchSize)
        return std::nullopt;
    const qsizetype valueLines = qMax<qsizetype>(0, content.lines.size() - 2);
    if (valueLines >= *batchSize)
        return std::nullopt;
    return QStringLiteral("it holds %1 of %2 value lines").arg(valueLines).arg(*batchSize);
}

} // namespace

std::optional<QString> missingPart(const QString& layoutCode, const DataFileContent& content) {
    if (content.lines.isEmpty())
        return QStringLiteral("nothing has been written to it yet");
    if (layoutCode == QLatin1String("SNUS"))
        return snusMissing(content);
    if (layoutCode == QLatin1String("QTM"))
        return qtmMissing(content);
    return std::nullopt;
}

} // namespace tqc
