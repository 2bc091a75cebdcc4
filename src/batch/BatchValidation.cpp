#include "batch/BatchValidation.h"

#include "db/Database.h"
#include "platform/ProgramIdentity.h"

namespace tqc {

ValidationOutcome CheckValidationFailed(Database& target, qint32 kcInspBatch,
                                        std::span<const ResolvedMapRow> mapRows) {
    const auto rows = target.query(QStringLiteral("SELECT kcInspItem, Minimum, Maximum, Mean "
                                                  "FROM xdatInspBatchStat WHERE kcInspBatch = ?"),
                                   {kcInspBatch});
    if (!rows)
        return {};
    QList<StoredStatistics> stored;
    for (const QSqlRecord& row : *rows)
        stored.append({qint16(row.value(0).toInt()), row.value(1).toDouble(),
                       row.value(2).toDouble(), row.value(3).toDouble()});
    return checkLimits(stored, mapRows);
}

bool DeleteBatch(Database& target, qint32 kcInspBatch) {
    for (const char* table : {"xdatInspBatch", "xdatInspBatchStat", "xdatInspBatchIndv"}) {
        const QString sql =
            QStringLiteral("DELETE FROM %1 WHERE kcInspBatch = ?").arg(QLatin1String(table));
        if (!target.exec(sql, {kcInspBatch}))
            return false;
    }
    return true;
}

bool ExcludeBatch(Database& target, qint32 kcInspBatch, const QString& reason) {
    return target.exec(QStringLiteral("UPDATE xdatInspBatch SET ExType = 1, strComments = ?, "
                                      "strModifier = ? WHERE kcInspBatch = ?"),
                       {reason, programTitle(), kcInspBatch});
}

} // namespace tqc
