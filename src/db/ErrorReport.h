#pragma once

#include "db/Database.h"
#include "log/DiagnosticLogs.h"

namespace tqc {

// The message-log row of a failed database step in source acquisition (written only while
// DebugWindow is on, as every error row).
inline void reportDbError(DiagnosticLogs& logs, const QString& form, const QString& procedure,
                          const DbError& error) {
    logs.reportError(form, procedure, 0, error.source, error.number, error.description);
}

// The same for a failure found by the program itself rather than by the database.
inline void reportFault(DiagnosticLogs& logs, const QString& form, const QString& procedure,
                        const QString& description) {
    logs.reportError(form, procedure, 0, QStringLiteral("Travenor QC"), QStringLiteral("0"),
                     description);
}

} // namespace tqc
