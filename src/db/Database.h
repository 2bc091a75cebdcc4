#pragma once

#include "db/ConnectionParameters.h"
#include "db/DbDateTime.h" // the forms date-times are bound and read back in
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/OpenedSocket.h"
#include "db/Statement.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QSqlQuery;
class QSqlError;

namespace tqc {

struct OdbcDiagnostic;

using Rows = QList<QSqlRecord>; // column values by name: rows.at(i).value("kcRun")

// A read's rows as plain values in column order, with the columns' names and types once: for
// long results, where a record for every row costs more than the read.
struct ValueRows {
    QSqlRecord columns;
    QList<QVariantList> rows;
};

// A statement's text with its bound values.
struct SqlStatement {
    QString sql;
    QVariantList values;
};

// One connection over Qt Sql. Every value is bound ('?' placeholders, in order). Bind date-times
// as QDateTime: they are converted for the engine (boundDateTime), to local wall-clock text
// "yyyy-MM-dd HH:mm:ss" on SQLite and PostgreSQL and to a zone-free timestamp on ODBC, so every
// engine stores the same time (on SQL Server with its milliseconds, compared as a datetime).
// Text is bound as it is, on SQL Server as Unicode; SQL Server reads date text in the login
// language's day/month order. Failures return false/nullopt and keep their text in lastError().
// On SQL Server a failure that leaves the connection in doubt (a deadlock's victim, a failed
// commit or rollback, a lost link) has the connection opened anew before the next statement.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Closes any previous connection first; each open gets its own Qt connection name.
    bool open(const ConnectionParameters& spec);
    void close();
    bool isOpen() const;

    // The latest failure; while not open, why (the failed open, or "The connection is not open").
    const DbError& lastError() const { return m_error; }
    QString firstErrorText() const { return m_error.description; }

    Engine engine() const { return m_dialect.engine(); }
    const Dialect& dialect() const { return m_dialect; }
    QString driverName() const { return m_spec.driver; }

    bool begin();
    bool commit();
    bool rollback();

    bool exec(const QString& sql, const QVariantList& params = {});
    // How many rows a change touched (a condition that held nowhere: 0); nothing when it failed.
    std::optional<int> execCounted(const QString& sql, const QVariantList& params = {});
    // All rows of a read, or nothing when it failed.
    std::optional<Rows> query(const QString& sql, const QVariantList& params = {});
    std::optional<ValueRows> queryValues(const QString& sql, const QVariantList& params = {});
    // The first column of the first row; an invalid QVariant when there is no row, nothing on
    // failure.
    std::optional<QVariant> queryValue(const QString& sql, const QVariantList& params = {});

    // Adds one row and returns the key the database generated in keyColumn. Table and column
    // names are checked and quoted; values are bound.
    std::optional<qint64> insertReturningKey(const QString& table, const QStringList& columns,
                                             const QVariantList& values, const QString& keyColumn);

    Statement prepare(const QString& sql);

    // The column names of a table as the database knows them; nothing when the name is not an
    // identifier or no such table exists.
    std::optional<QStringList> tableColumns(const QString& table);

private:
    friend class Statement;
    // A query that execute() ran: its own, or one kept prepared for its text, which is reset
    // (its rows released) when this handle goes.
    class RanQuery {
    public:
        RanQuery() = default;
        explicit RanQuery(std::unique_ptr<QSqlQuery> own);
        explicit RanQuery(QSqlQuery* kept);
        RanQuery(RanQuery&& other) noexcept;
        RanQuery& operator=(RanQuery&& other) noexcept;
        ~RanQuery();
        QSqlQuery* operator->() const { return m_query; }
        explicit operator bool() const { return m_query != nullptr; }

    private:
        void release();
        std::unique_ptr<QSqlQuery> m_own;
        QSqlQuery* m_query = nullptr;
    };

    bool run(QSqlQuery& query, const QVariantList& params);
    RanQuery execute(const QString& sql, const QVariantList& params);
    RanQuery executeOpen(const QString& sql, const QVariantList& params);
    QSqlQuery* keptPrepared(const QString& sql);
    bool keepsPrepared() const; // whether the driver reuses a statement prepared once
    // Runs a call into the driver under the query time-out; when the server did not answer in
    // time the connection is closed and the call's result is empty (false, null).
    template <typename Call> auto watched(Call&& call) -> decltype(call());
    bool runWatched(QSqlQuery& query, const QVariantList& params); // a Statement's execution
    int serverSocket() const; // the server connection's socket, -1 when it has none to watch
    bool setUpSession();      // the dialect's session statements, run on a new connection
    // Open and fit for the next statement: a connection a failure left in doubt is closed and
    // opened anew first.
    bool usable();
    bool isSqlServer() const; // reached through ODBC, bound and read through its calls
    void dropUnansweredConnection();
    QVariant bindable(const QVariant& value) const;
    void setError(const QSqlError& error);
    void setError(const QSqlQuery& query); // why the query's last call failed
    void setOdbcError(const QList<OdbcDiagnostic>& records, const QSqlError& fallback);
    void setTransactionError(); // after begin, commit or rollback failed
    void setError(const QString& number, const QString& description);
    QString redacted(QString text) const;
    std::unique_ptr<QSqlQuery> newQuery();

    ConnectionParameters m_spec;
    QString m_connectionName;
    SocketIdentity m_odbcSocket; // found at the open: ODBC does not tell
    QSqlDatabase m_db;
    Dialect m_dialect{Engine::Sqlite};
    DbError m_error;
    bool m_reopenBeforeNext = false; // set by a failure that leaves the connection in doubt
    bool m_inTransaction = false;    // between a begin() and its commit() or rollback()
    std::vector<Statement*> m_statements;
    // Statements with values stay prepared by their text where the driver reuses them (SQLite,
    // PostgreSQL): the engine then parses and plans each once per connection instead of at every
    // execution (two round trips fewer on PostgreSQL). Through ODBC each execution prepares its
    // own.
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> m_prepared;
};

} // namespace tqc
