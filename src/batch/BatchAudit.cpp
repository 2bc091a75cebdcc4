#include "batch/BatchAudit.h"

#include "db/Database.h"
#include "monitor/DiagnosticLogs.h"
#include "platform/WorkstationInfo.h"

namespace tqc {

bool LogEventDelete(Database& target, qint32 kcInspBatch, const QString& details,
                    const WorkstationIdentity& workstation, const QDateTime& now,
                    DiagnosticLogs& logs) {
    const bool written = target.exec(
        QStringLiteral("INSERT INTO xlogStartup (dtDateTime, strWorkstation, strWinLogin, "
                       "strLevel, kcInspBatch, strDetails) VALUES (?, ?, ?, ?, ?, ?)"),
        {now, workstation.ComputerName, workstation.NetworkUserName,
         QStringLiteral("Travenor QC (auto)"), kcInspBatch, details});
    if (!written) {
        const DbError& error = target.lastError();
        logs.reportError(QStringLiteral("Module"), QStringLiteral("LogEventDelete"), 0,
                         error.source, error.number, error.description);
    }
    return written;
}

} // namespace tqc
