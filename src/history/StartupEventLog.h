#pragma once

#include <QDateTime>
#include <QSize>
#include <QString>

namespace tqc {

class Database;
class DiagnosticLogs;
struct WorkstationIdentity;

// Adds one start or stop row, stamped `now`, to the target's event log xlogStartup. A failure
// becomes a message-log row (while logging is on) and the caller carries on.
void LogEventStartup(Database& target, DiagnosticLogs& logs, const WorkstationIdentity& workstation,
                     const QSize& screenSize, const QString& mode, const QDateTime& now);

} // namespace tqc
