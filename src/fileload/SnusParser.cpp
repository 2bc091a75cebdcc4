#include "fileload/DataFileParsers.h"
#include "fileload/DelimitedField.h"
#include "fileload/SampleRows.h"

namespace tqc {

ParseOutcome ProcessFile_SNUS(const QString& strDataString, Database& source,
                              DayMonthOrder dateOrder) {
    const DelimitedLine fields(strDataString, QStringLiteral(","));
    const QDateTime sampleTime = dataFileDateTime(fields.field(4), dateOrder);
    if (!sampleTime.isValid())
        return ParseOutcome::refused(
            QStringLiteral("The date and time \"%1\" is not a date").arg(fields.field(4)));
    QString why;
    const auto N = countField(fields.field(5), QStringLiteral("batch size"), why);
    if (!N)
        return ParseOutcome::refused(why);
    if (*N < 0)
        return ParseOutcome::refused(QStringLiteral("The batch size %1 is negative").arg(*N));
    const auto P = countField(fields.field(*N + 6), QStringLiteral("pack count"), why);
    if (!P)
        return ParseOutcome::refused(why);

    SampleRows rows;
    rows.sampleColumns = {"Machine", "Product", "Comment", "DateTime", "BatchSize", "PackCount"};
    rows.sampleValues = {fields.field(1), fields.field(2), fields.field(3), sampleTime, *N, *P};
    rows.individualColumns = {"Weight", "PackCount"};
    for (qint64 i = 1; i <= *N; ++i)
        rows.individuals.append({measuredValue(fields.field(i + 5)), *P});
    const auto SampleID = storeSample(source, rows, why);
    if (!SampleID)
        return ParseOutcome::refused(why);
    return ParseOutcome::storedAs(*SampleID);
}

} // namespace tqc
