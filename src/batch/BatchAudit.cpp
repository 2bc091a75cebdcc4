#include "batch/BatchAudit.h"

#include "db/Database.h"
#include "platform/WorkstationInfo.h"

namespace tqc {

bool LogEventDelete(Database& target, qint32 kcInspBatch, const QString& details,
                    const WorkstationIdentity& workstation, const QDateTime& now) {
    return target.exec(
        QStringLiteral("INSERT INTO xlogStartup (dtDateTime, strWorkstation, strWinLogin, "
                       "strLevel, kcInspBatch, strDetails) VALUES (?, ?, ?, ?, ?, ?)"),
        {now, workstation.ComputerName, workstation.NetworkUserName,
         QStringLiteral("Travenor QC (auto)"), kcInspBatch, details});
}

} // namespace tqc
