#include "batch/SourceReservation.h"

#include "db/Database.h"

namespace tqc {

bool SetReservedFlag(Database& source, qint32 ReservedCounter) {
    return source.exec(
        QStringLiteral("UPDATE QualityTests SET ReservedFlag = 1 WHERE ReservedCounter = ?"),
        {ReservedCounter});
}

bool ReserveRods(Database& source, qint32 ReservedCounter, const QList<qint32>& rodIds) {
    if (!source.begin())
        return false;
    bool marked = true;
    {
        Statement reserve = source.prepare(QStringLiteral(
            "UPDATE QualityTests SET ReservedFlag = 1 WHERE ReservedCounter = ? AND RodID = ?"));
        for (qsizetype i = 0; marked && i < rodIds.size(); ++i)
            marked = reserve.exec({ReservedCounter, rodIds[i]});
    }
    if (marked && source.commit())
        return true;
    source.rollback();
    return false;
}

} // namespace tqc
