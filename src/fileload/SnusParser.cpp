/*
 * Turns one comma-separated SNUS data line into a sample with one individual per weighed item and
 * stores it in the source database. It refuses the line with a reason at the first field that
 * fails. Fields 1 to 3 are machine, product and comment, and field 4 is the date-time. Field 5 is
 * the batch size, then one weight per individual, then the pack count.
 */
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
    const auto batchSize = countField(fields.field(5), QStringLiteral("batch size"), why);
    if (!batchSize)
        return ParseOutcome::refused(why);
    if (*batchSize < 0)
        return ParseOutcome::refused(
            QStringLiteral("The batch size %1 is negative").arg(*batchSize));
    // With batch size 3 the weights are fields 6, 7 and 8 and the pack count is field 9; with
    // batch size 0 the pack count is field 6 and no individual is stored.
    const auto packCount =
        countField(fields.field(*batchSize + 6), QStringLiteral("pack count"), why);
    if (!packCount)
        return ParseOutcome::refused(why);

    SampleRows rows;
    rows.sampleColumns = {"Machine", "Product", "Comment", "DateTime", "BatchSize", "PackCount"};
    rows.sampleValues = {fields.field(1), fields.field(2), fields.field(3),
                         sampleTime,      *batchSize,      *packCount};
    rows.individualColumns = {"Weight", "PackCount"};
    for (qint64 i = 1; i <= *batchSize; ++i)
        rows.individuals.append({measuredValue(fields.field(i + 5)), *packCount});
    const auto sampleId = storeSample(source, rows, why);
    if (!sampleId)
        return ParseOutcome::refused(why);
    return ParseOutcome::storedAs(*sampleId);
}

} // namespace tqc
