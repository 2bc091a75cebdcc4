#include "batch/BatchAudit.h"

#include "db/Database.h"
#include "platform/WorkstationInfo.h"

namespace tqc {

QString AuditInsertSql() {
    return QStringLiteral("INSERT INTO xlogStartup (dtDateTime, strWorkstation, strWinLogin, "
                          "strLevel, kcInspBatch, strDetails) VALUES (?, ?, ?, ?, ?, ?)");
}

bool LogEventDelete(Database& target, qint32 kcInspBatch, const QString& details,
                    const WorkstationIdentity& workstation, const QDateTime& now) {
    return target.exec(AuditInsertSql(),
                       {now, workstation.ComputerName, workstation.NetworkUserName,
                        QStringLiteral("Travenor QC (auto)"), kcInspBatch, details});
}

} // namespace tqc
