#pragma once

#include <QDateTime>
#include <QString>

namespace tqc {

class Database;
class DiagnosticLogs;
struct WorkstationIdentity;

// The audit row of a batch deleted by validation: one xlogStartup row with level
// "Travenor QC (auto)", the batch key and the reason. A failure loses the row (message log while
// DebugWindow is on) but never undoes the deletion.
bool LogEventDelete(Database& target, qint32 kcInspBatch, const QString& details,
                    const WorkstationIdentity& workstation, const QDateTime& now,
                    DiagnosticLogs& logs);

} // namespace tqc
