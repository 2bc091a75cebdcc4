#pragma once

#include <QList>
#include <QString>

namespace tqc {

class Database;

// SODIM rod rows (QualityTests) carry ReservedFlag: 0 free, 1 taken. The scan and the individual
// query read only free rows, so a taken row is never relayed again.

// Marks every row of a sample taken, whatever its flag was: a canceled sample leaves the scan.
// False on a database failure (text in source.lastError()).
bool setReservedFlag(Database& source, qint32 reservedCounter);

// Marks the rods of a saved sample taken, all or none (one source transaction).
bool reserveSampleRods(Database& source, qint32 reservedCounter, const QList<qint32>& rodIds);

// The statements above: a whole sample (ReservedCounter) and one of its rows (and RodID).
QString reserveSampleSql();
QString reserveRodSql();

} // namespace tqc
