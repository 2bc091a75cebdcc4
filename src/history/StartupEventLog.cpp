/*
 * Writes one row to the target's xlogStartup event log with the workstation, screen size, program
 * version and mode, and passes any database failure to reportError.
 */
#include "history/StartupEventLog.h"

#include "db/Database.h"
#include "log/DiagnosticLogs.h"
#include "platform/ProgramIdentity.h"
#include "platform/WorkstationInfo.h"

namespace tqc {

void LogEventStartup(Database& target, DiagnosticLogs& logs, const WorkstationIdentity& workstation,
                     const QSize& screenSize, const QString& mode, const QDateTime& now) {
    const QString insert = QStringLiteral(
        "INSERT INTO xlogStartup (dtDateTime, strWorkstation, strWinLogin, strLevel, strScrRes, "
        "strVersion, strMode, strSoftwareCode) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    const QVariantList values{
        now,
        workstation.ComputerName,
        workstation.NetworkUserName,
        QStringLiteral("None"),
        QStringLiteral("%1 * %2").arg(screenSize.width()).arg(screenSize.height()),
        programVersionText(),
        mode,
        QStringLiteral("Travenor"),
    };
    if (!target.exec(insert, values)) {
        const DbError& error = target.lastError();
        logs.reportError(QStringLiteral("Module"), QStringLiteral("LogEventStartup"), 0,
                         error.source, error.number, error.description);
    }
}

} // namespace tqc
