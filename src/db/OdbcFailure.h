#pragma once

#include "db/OdbcCalls.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tqc {

// What an ODBC failure's chain of diagnostic records says, read the way SQL Server and FreeTDS
// word it.
struct OdbcFailure {
    QString numbers;     // every record's native number in order, ';'-separated
    QString description; // the meaningful record's message, with its SQLSTATE
    // The connection can no longer be trusted for the next statement: the server ended the
    // transaction (deadlock victim), a failure left a cursor open (24000), or the link is gone.
    bool spoilsConnection = false;
};

OdbcFailure odbcFailure(const QList<OdbcDiagnostic>& records);

// The number that says what went wrong: the first that does not merely follow another ("the
// statement has been terminated" after a lock time-out); 0 when there is none.
qint64 meaningfulNumber(const QStringList& numbers);

// FreeTDS's own numbers for a connection that failed, was closed by the server, timed out, or
// could not be read from or written to: the link is gone.
bool isLostConnectionNumber(qint64 number);

} // namespace tqc
