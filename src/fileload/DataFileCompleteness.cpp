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

// A QTM file is taken as it stands once it has settled, whatever its number of value lines: its
// batch size says what was planned, not what was measured, and a header alone is a sample. Only
// a header line that its writer has neither ended nor filled to its five fields is waited for.
std::optional<QString> qtmMissing(const DataFileContent& content) {
    if (content.lines.size() > 1 || content.lastLineEnded)
        return std::nullopt;
    constexpr qsizetype HeaderFields = 5;
    const DelimitedLine header(content.lines.first(), Comma);
    if (header.fieldCount() >= HeaderFields)
        return std::nullopt;
    return QStringLiteral("its header line holds %1 of %2 fields")
        .arg(header.fieldCount())
        .arg(HeaderFields);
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
