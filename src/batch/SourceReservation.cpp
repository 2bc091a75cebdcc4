#include "batch/SourceReservation.h"

#include "db/Database.h"

namespace tqc {

QString ReserveSampleSql() {
    return QStringLiteral("UPDATE QualityTests SET ReservedFlag = 1 WHERE ReservedCounter = ?");
}

QString ReserveRodSql() {
    return QStringLiteral(
        "UPDATE QualityTests SET ReservedFlag = 1 WHERE ReservedCounter = ? AND RodID = ?");
}

bool SetReservedFlag(Database& source, qint32 ReservedCounter) {
    return source.exec(ReserveSampleSql(), {ReservedCounter});
}

bool ReserveRods(Database& source, qint32 ReservedCounter, const QList<qint32>& rodIds) {
    if (!source.begin())
        return false;
    bool marked = true;
    {
        Statement reserve = source.prepare(ReserveRodSql());
        for (qsizetype i = 0; marked && i < rodIds.size(); ++i)
            marked = reserve.exec({ReservedCounter, rodIds[i]});
    }
    if (marked && source.commit())
        return true;
    source.rollback();
    return false;
}

} // namespace tqc
