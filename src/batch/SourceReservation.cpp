/*
 * Marks QualityTests rows taken, either a whole sample in one UPDATE or a saved sample's rods one
 * UPDATE each inside a single source transaction.
 */
#include "batch/SourceReservation.h"

#include "db/Database.h"

namespace tqc {

QString reserveSampleSql() {
    return QStringLiteral("UPDATE QualityTests SET ReservedFlag = 1 WHERE ReservedCounter = ?");
}

QString reserveRodSql() {
    return QStringLiteral(
        "UPDATE QualityTests SET ReservedFlag = 1 WHERE ReservedCounter = ? AND RodID = ?");
}

bool setReservedFlag(Database& source, qint32 reservedCounter) {
    return source.exec(reserveSampleSql(), {reservedCounter});
}

bool reserveSampleRods(Database& source, qint32 reservedCounter, const QList<qint32>& rodIds) {
    if (!source.begin())
        return false;
    bool marked = true;
    {
        Statement reserve = source.prepare(reserveRodSql());
        // The loop stops at the first rod that fails, and any failure, the commit's included,
        // rolls back every mark made.
        for (qsizetype i = 0; marked && i < rodIds.size(); ++i)
            marked = reserve.exec({reservedCounter, rodIds[i]});
    }
    if (marked && source.commit())
        return true;
    source.rollback();
    return false;
}

} // namespace tqc
