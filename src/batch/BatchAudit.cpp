/*
 * Writes the audit row for a validation deletion. The six values are bound in auditInsertSql's
 * column order, with the fixed level text and the caller's time. It returns exec's result.
 */
#include "batch/BatchAudit.h"

#include "db/Database.h"
#include "platform/WorkstationInfo.h"

namespace tqc {

QString auditInsertSql() {
    return QStringLiteral("INSERT INTO xlogStartup (dtDateTime, strWorkstation, strWinLogin, "
                          "strLevel, kcInspBatch, strDetails) VALUES (?, ?, ?, ?, ?, ?)");
}

bool logEventDelete(Database& target, qint32 kcInspBatch, const QString& details,
                    const WorkstationIdentity& workstation, const QDateTime& now) {
    return target.exec(auditInsertSql(),
                       {now, workstation.ComputerName, workstation.NetworkUserName,
                        QStringLiteral("Travenor QC (auto)"), kcInspBatch, details});
}

} // namespace tqc
