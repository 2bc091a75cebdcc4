#include "db/Dialect.h"

#include <algorithm>
#include <limits>

namespace tqc {

namespace {

bool isIdentifier(const QString& name) {
    if (name.isEmpty() || name.front().isDigit())
        return false;
    for (QChar c : name) {
        const bool asciiLetterOrDigit =
            (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!asciiLetterOrDigit && c != u'_')
            return false;
    }
    return true;
}

// SQL Server takes at most 2100 parameters in a statement (ODBC's own call may use some) and
// 1000 rows in one VALUES list; PostgreSQL numbers parameters in 16 bits.
constexpr int SqlServerParameters = 2000;
constexpr int SqlServerValuesRows = 1000;
constexpr int PostgresParameters = 65535;
// A connection plans each statement text once (generic plans), and planning a VALUES list costs
// about what inserting it does: lists of this size keep a new connection's first save of
// thousands of values near the cost of later ones, and a longer sample reuses the same plan.
constexpr int PostgresValuesRows = 500;
// A lock wait ends this long before the hang watch would cut the connection, at most.
constexpr qint64 LockTimeoutMarginMs = 5000;
// SQLITE_MAX_VARIABLE_NUMBER as SQLite builds it by default.
constexpr int SqliteParameters = 32766;

} // namespace

std::optional<QString> Dialect::quoteIdentifier(const QString& name) const {
    if (!isIdentifier(name))
        return std::nullopt;
    switch (m_engine) {
    case Engine::SqlServer:
        return u'[' + name + u']';
    case Engine::Postgres:
        // PostgreSQL folds unquoted names to lower case, and the schema creates them unquoted.
        return u'"' + name.toLower() + u'"';
    case Engine::Sqlite:
        break;
    }
    return u'"' + name + u'"';
}

QString Dialect::topPrefix(int rows) const {
    return m_engine == Engine::SqlServer ? QStringLiteral("TOP %1 ").arg(rows) : QString();
}

QString Dialect::limitSuffix(int rows) const {
    return m_engine == Engine::SqlServer ? QString() : QStringLiteral(" LIMIT %1").arg(rows);
}

qint64 Dialect::lockTimeoutMs(int queryTimeoutSec) {
    if (queryTimeoutSec <= 0)
        return 0;
    const qint64 timeoutMs =
        std::min(qint64(queryTimeoutSec) * 1000, qint64(std::numeric_limits<int>::max()));
    return timeoutMs - std::min(timeoutMs / 2, LockTimeoutMarginMs);
}

QList<SessionStatement> Dialect::sessionStatements(int queryTimeoutSec) const {
    switch (m_engine) {
    case Engine::SqlServer: {
        QList<SessionStatement> session{
            {QStringLiteral("options"),
             QStringLiteral("SET XACT_ABORT OFF; SET IMPLICIT_TRANSACTIONS OFF; SET NOCOUNT OFF; "
                            "SET ANSI_WARNINGS ON; SET ANSI_NULLS ON")}};
        if (queryTimeoutSec > 0)
            session.append(
                {QStringLiteral("lock time-out"),
                 QStringLiteral("SET LOCK_TIMEOUT %1").arg(lockTimeoutMs(queryTimeoutSec))});
        return session;
    }
    case Engine::Postgres:
        // The server would plan each of a kept statement's first five executions afresh before
        // settling on one plan; for a save's multi-row inserts that planning costs more than the
        // insert itself, at every start. A server too old to know the setting plans as before.
        return {{QStringLiteral("generic plans"),
                 QStringLiteral("SET plan_cache_mode = force_generic_plan"), false}};
    case Engine::Sqlite:
        break;
    }
    return {};
}

QString Dialect::typedMarks(const QString& sql, const QVariantList& values) const {
    if (m_engine != Engine::SqlServer)
        return sql;
    QString typed;
    typed.reserve(sql.size());
    QChar closing; // ends the quoted text, identifier or comment being read; null outside one
    qsizetype mark = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < sql.size() ? sql.at(i + 1) : QChar();
        if (!closing.isNull()) {
            if (closing == u'*' && c == u'*' && next == u'/') {
                typed += QStringLiteral("*/");
                ++i;
                closing = QChar();
                continue;
            }
            if (closing != u'*' && c == closing)
                closing = QChar();
            typed += c;
            continue;
        }
        if (c == u'\'' || c == u'"')
            closing = c;
        else if (c == u'[')
            closing = u']';
        else if (c == u'-' && next == u'-')
            closing = u'\n';
        else if (c == u'/' && next == u'*')
            closing = u'*';
        if (c == u'?' && mark < values.size()) {
            typed += values.at(mark++).typeId() == QMetaType::QDateTime
                         ? QStringLiteral("CAST(? AS datetime)")
                         : QStringLiteral("?");
            continue;
        }
        typed += c;
    }
    return typed;
}

QString Dialect::currentDateTimeExpression() const {
    switch (m_engine) {
    case Engine::Sqlite:
        return QStringLiteral("datetime('now','localtime')");
    case Engine::Postgres:
        return QStringLiteral("LOCALTIMESTAMP(0)");
    case Engine::SqlServer:
        return QStringLiteral("GETDATE()");
    }
    return {};
}

QString Dialect::insertReturningKey(const QString& quotedTable, const QStringList& quotedColumns,
                                    const QString& quotedKey) const {
    QStringList marks;
    for (qsizetype i = 0; i < quotedColumns.size(); ++i)
        marks << QStringLiteral("?");
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(quotedTable, quotedColumns.join(u','), marks.join(u','));
    if (m_engine == Engine::SqlServer) {
        // SCOPE_IDENTITY() sees only this statement's insert, not rows a trigger adds; an
        // OUTPUT clause without INTO is refused on tables that have triggers. The key is named
        // and comes last, after any rows a trigger on the table hands back.
        return QStringLiteral("SET NOCOUNT ON; %1; SELECT CAST(SCOPE_IDENTITY() AS bigint) AS %2")
            .arg(insert, quotedKey);
    }
    return insert + QStringLiteral(" RETURNING ") + quotedKey;
}

int Dialect::rowsPerInsert(int boundPerRow) const {
    const int perRow = std::max(1, boundPerRow);
    switch (m_engine) {
    case Engine::SqlServer:
        return std::max(1, std::min(SqlServerValuesRows, SqlServerParameters / perRow));
    case Engine::Postgres:
        return std::max(1, std::min(PostgresValuesRows, boundValuesPerStatement() / perRow));
    case Engine::Sqlite:
        break;
    }
    return 1;
}

int Dialect::boundValuesPerStatement() const {
    switch (m_engine) {
    case Engine::SqlServer:
        return SqlServerParameters;
    case Engine::Postgres:
        return PostgresParameters - 1;
    case Engine::Sqlite:
        break;
    }
    return SqliteParameters;
}

} // namespace tqc
