#pragma once

#include "RelayStatements.h"
#include "db/Database.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tqc {

// One finding of the site check about how the target is set up, beyond its tables.
struct Finding {
    enum class Verdict { Passed, Warning, Failed };
    Verdict verdict = Verdict::Passed;
    QString label;
    QString detail; // what was found, or what is wrong and what to do
};

// A text in several scripts: a column or code page that cannot hold every character of it
// loses or refuses some product descriptions and work orders.
inline const QString UnicodeSample = QStringLiteral(u"M\u00fcller \u0141\u00f3d\u017a \u20ac");

// What the relay needs of the target beyond its statements, found on the site check's open
// transaction (what it writes is rolled back to the check's savepoint at once): the UTC offset
// of the server's clock against this computer's (a warning when they differ: the clock is then
// never set from it); a round trip of UnicodeSample through the text columns of a run row
// (failed when it does not come back as sent); on SQL Server the session options (failed on
// XACT_ABORT or IMPLICIT_TRANSACTIONS, which break the relay's transactions) and read
// committed snapshot (a warning when off); the audit log's index on kcInspBatch (a warning when
// missing).
QList<Finding> checkTargetReadiness(Database& target);

// The names of the options that SQL Server's @@OPTIONS holds on, in the order of its bits.
QStringList sqlServerOptionsOn(int options);

// The statements checkTargetReadiness sends on `engine`, for the statement listing.
QList<RelayStatement> readinessStatements(Engine engine);

} // namespace tqc
