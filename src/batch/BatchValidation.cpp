/*
 * Holds the SQL of batch validation and runs it on the target: the batch's stored statistics are
 * read back and tested by checkLimits, and a failing batch is then deleted table by table or
 * flagged as excluded. Each action first builds its statement with the matching builder and then
 * executes it on the given connection.
 */
#include "batch/BatchValidation.h"

#include "db/Database.h"
#include "platform/ProgramIdentity.h"

#include <algorithm>

namespace tqc {

QString validationStatisticsSql() {
    return QStringLiteral("SELECT kcInspItem, Minimum, Maximum, Mean FROM xdatInspBatchStat "
                          "WHERE kcInspBatch = ?");
}

QStringList deleteBatchSql() {
    // The children before their header: a database whose children refer to the header by a
    // foreign key refuses the header's delete while they exist. Inside one transaction the order
    // changes nothing else.
    QStringList statements;
    for (const char* table : {"xdatInspBatchIndv", "xdatInspBatchStat", "xdatInspBatch"})
        statements
            << QStringLiteral("DELETE FROM %1 WHERE kcInspBatch = ?").arg(QLatin1String(table));
    return statements;
}

SqlStatement excludeBatchStatement(qint32 kcInspBatch, const QString& reason) {
    // ExType 1 is the value the run summary in MachineRuns leaves out of its count; strModifier
    // records the program title.
    return {QStringLiteral("UPDATE xdatInspBatch SET ExType = 1, strComments = ?, strModifier = ? "
                           "WHERE kcInspBatch = ?"),
            {reason, programTitle(), kcInspBatch}};
}

ValidationOutcome checkValidationFailed(Database& target, qint32 kcInspBatch,
                                        std::span<const ResolvedMapRow> mapRows) {
    const auto rows = target.query(validationStatisticsSql(), {kcInspBatch});
    if (!rows)
        return {};
    QList<StoredStatistics> stored;
    // Columns are read by position in SELECT order (item, Minimum, Maximum, Mean), and the item is
    // narrowed to 16 bits to match StoredStatistics.
    for (const QSqlRecord& row : *rows)
        stored.append({qint16(row.value(0).toInt()), row.value(1).toDouble(),
                       row.value(2).toDouble(), row.value(3).toDouble()});
    return checkLimits(stored, mapRows);
}

bool deleteBatch(Database& target, qint32 kcInspBatch) {
    const QStringList statements = deleteBatchSql();
    // all_of stops at the first statement that fails, so the later deletes are not tried and the
    // header row stays.
    return std::all_of(statements.cbegin(), statements.cend(),
                       [&](const QString& sql) { return target.exec(sql, {kcInspBatch}); });
}

bool excludeBatch(Database& target, qint32 kcInspBatch, const QString& reason) {
    const SqlStatement exclude = excludeBatchStatement(kcInspBatch, reason);
    return target.exec(exclude.sql, exclude.values);
}

} // namespace tqc
