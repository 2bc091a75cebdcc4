#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace tqc {

enum class Engine { Sqlite, SqlServer, Postgres };

// A statement a new connection runs before its first use.
struct SessionStatement {
    QString label; // what it sets, for listings
    QString sql;
    bool required = true; // false: a server that refuses it works on without it
};

// What differs between the engines in the SQL the program writes: row limits, the server's
// current time, identifier quoting.
class Dialect {
public:
    explicit Dialect(Engine engine)
        : m_engine(engine) {}
    Engine engine() const { return m_engine; }

    // A column or table name taken from settings: letters, digits and '_' only, not starting with
    // a digit; returns the quoted identifier, or nothing for a name that is not one.
    std::optional<QString> quoteIdentifier(const QString& name) const;

    // "SELECT TOP n" on SQL Server, "LIMIT n" elsewhere: the text after SELECT and at the end.
    QString topPrefix(int rows) const;
    QString limitSuffix(int rows) const;

    // What a new connection sets up for its session, in order. On SQL Server the options the
    // program relies on whatever the server's or the login's defaults (an error leaves the
    // transaction to the program, a statement outside a transaction commits at once, changes
    // report their row counts, over-long text fails rather than being cut), and a lock wait that
    // ends with an ordinary failure (1222) well before the hang watch would drop the connection
    // (lockTimeoutMs); PostgreSQL's statement time-out covers lock waits and SQLite waits out
    // its busy time-out. On PostgreSQL a kept statement gets one plan from its first execution
    // on.
    QList<SessionStatement> sessionStatements(int queryTimeoutSec) const;
    // SQL Server's lock time-out for a query time-out: the time-out less a margin (5 s, or half
    // of a short time-out) for the round trip, which the hang watch counts too. 0: none.
    static qint64 lockTimeoutMs(int queryTimeoutSec);

    // The statement as it is sent with these values: on SQL Server each date-time's '?' becomes
    // CAST(? AS datetime), so that a value compares with a datetime column at the column's own
    // precision (a bound value's .997 s would not equal the column's .9966667 s otherwise).
    QString typedMarks(const QString& sql, const QVariantList& values) const;

    // The engine's own expression for the server's current local date-time.
    QString currentDateTimeExpression() const;

    // An insert of one row with '?' for every column whose last result is one row holding the
    // generated key in a column of the key's name. Names must already be quoted.
    QString insertReturningKey(const QString& quotedTable, const QStringList& quotedColumns,
                               const QString& quotedKey) const;

    // How many rows one INSERT .. VALUES statement should carry when each row binds boundPerRow
    // values: 1 on SQLite, whose prepared one-row insert is already the fastest form; on the
    // servers as many as stay below the engine's limits, each statement costing a round trip.
    int rowsPerInsert(int boundPerRow) const;
    // The most values one statement may bind.
    int boundValuesPerStatement() const;

private:
    Engine m_engine;
};

} // namespace tqc
