/*
 * Reads a loaded source's SampleData and SampleIndv tables back as ordered text rows, so tests can
 * compare them with literal lists. sampleRows and individualRows pick the columns by layout and
 * hand them to rowsOf. rowsOf runs the SELECT, joins each row's values with "|" and shows null as
 * "-". A failed query comes back as a single "query failed:" row, so a comparison fails showing
 * the reason.
 */
#include "ParsedRows.h"

#include <QSqlRecord>

namespace tqc {

namespace {

// Columns arrive "|"-separated and become a comma list, e.g. "SampleID|IndvID" gives "SampleID,
// IndvID". Names and order go into the text as given.
QStringList rowsOf(Database& source, const QString& columns, const QString& table,
                   const QString& order) {
    const auto rows = source.query(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                       .arg(columns.split('|').join(", "), table, order));
    if (!rows)
        return {QStringLiteral("query failed: ") + source.firstErrorText()};
    QStringList text;
    for (const QSqlRecord& row : *rows) {
        QStringList values;
        for (int i = 0; i < row.count(); ++i)
            values << (row.isNull(i) ? QStringLiteral("-") : row.value(i).toString());
        text << values.join('|');
    }
    return text;
}

} // namespace

QStringList sampleRows(Database& source, const QString& layout) {
    // Any layout other than "SNUS" gets the QTM columns.
    const QString columns =
        layout == QLatin1String("SNUS")
            ? QStringLiteral("Machine|Product|Comment|DateTime|BatchSize|PackCount")
            : QStringLiteral("Device|Machine|DateTime|BatchSize|Measured");
    return rowsOf(source, columns, QStringLiteral("SampleData"), QStringLiteral("SampleID"));
}

QStringList individualRows(Database& source, const QString& layout) {
    const QString columns = layout == QLatin1String("SNUS")
                                ? QStringLiteral("SampleID|IndvID|Weight|PackCount")
                                : QStringLiteral("SampleID|IndvID|GW|SL");
    return rowsOf(source, columns, QStringLiteral("SampleIndv"),
                  QStringLiteral("SampleID, IndvID"));
}

} // namespace tqc
