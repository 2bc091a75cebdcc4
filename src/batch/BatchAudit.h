#pragma once

#include <QDateTime>
#include <QString>

namespace tqc {

class Database;
struct WorkstationIdentity;

// The audit row of a batch deleted by validation: one xlogStartup row with level
// "Travenor QC (auto)", the batch key and the reason. Written in the transaction that deletes the
// batch: the deletion and its audit row commit together or not at all.
bool logEventDelete(Database& target, qint32 kcInspBatch, const QString& details,
                    const WorkstationIdentity& workstation, const QDateTime& now);

// The audit row's insert: time, workstation, login, level, kcInspBatch, details.
QString auditInsertSql();

} // namespace tqc
