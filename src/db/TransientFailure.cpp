#include "db/TransientFailure.h"

#include "db/OdbcFailure.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace tqc {

namespace {

// SQLite result codes (the primary code in the low byte of an extended one): SQLITE_BUSY,
// SQLITE_LOCKED; and the faults of the database file rather than of the sample: SQLITE_PERM,
// SQLITE_READONLY, SQLITE_IOERR, SQLITE_FULL, SQLITE_CANTOPEN.
bool isSqliteTransient(const QString& number) {
    bool isNumber = false;
    const int code = number.toInt(&isNumber) & 0xff;
    return isNumber && (code == 5 || code == 6 || code == 3 || code == 8 || code == 10 ||
                        code == 13 || code == 14);
}

// SQLSTATE classes: 08 connection exception, 40 transaction rollback (serialization failure,
// deadlock), 53 insufficient resources, 57 operator intervention (statement time-out, server
// shut down); 55P03 lock not available.
bool isPostgresTransient(const QString& sqlState) {
    static const QStringList classes{QStringLiteral("08"), QStringLiteral("40"),
                                     QStringLiteral("53"), QStringLiteral("57")};
    return classes.contains(sqlState.left(2)) || sqlState == QLatin1String("55P03");
}

// The native numbers of an ODBC failure: the driver lists one for each diagnostic record.
QStringList odbcNumbers(const DbError& error) {
    return error.number.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
}

// A failure is what its first meaningful number says (a lock time-out reported as 1222 then
// 3621 is a lock time-out): SQL Server's 1205 deadlock victim and 1222 lock request time-out.
// A lost link shows as one of FreeTDS's connection numbers anywhere in the chain, or as the
// ODBC state of a time-out or a lost link, which the description carries.
bool isOdbcTransient(const DbError& error) {
    static const QRegularExpression states(QStringLiteral("\\b(HYT00|HYT01|08S01|40001)\\b"));
    const QStringList given = odbcNumbers(error);
    const qint64 meaningful = meaningfulNumber(given);
    return meaningful == 1205 || meaningful == 1222 ||
           std::any_of(
               given.cbegin(), given.cend(),
               [](const QString& number) { return isLostConnectionNumber(number.toLongLong()); }) ||
           states.match(error.description).hasMatch();
}

} // namespace

bool isTransientFailure(const DbError& error) {
    if (error.source == QLatin1String("QSQLITE"))
        return isSqliteTransient(error.number);
    if (error.source == QLatin1String("QPSQL"))
        return isPostgresTransient(error.number);
    if (error.source == QLatin1String("QODBC"))
        return isOdbcTransient(error);
    return false;
}

bool isDeadlockVictim(const DbError& error) {
    if (error.source == QLatin1String("QPSQL"))
        return error.number == QLatin1String("40P01");
    if (error.source == QLatin1String("QODBC"))
        return meaningfulNumber(odbcNumbers(error)) == 1205;
    return false;
}

} // namespace tqc
