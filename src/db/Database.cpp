#include "db/Database.h"

#include "db/ConnectionSecurity.h"
#include "db/DbDateTime.h"
#include "db/HangGuard.h"
#include "db/OdbcCalls.h"
#include "db/OdbcFailure.h"
#include "db/PgSocket.h"
#include "settings/SecretMask.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <utility>

namespace tqc {

namespace {

QString errorNumber(QSqlError::ErrorType type) {
    return QString::number(int(type));
}

DbError notOpenError(const QString& driver) {
    return {driver, errorNumber(QSqlError::ConnectionError),
            QStringLiteral("The connection is not open")};
}

// Statements kept prepared per connection; past this the kept ones are all let go (the program
// repeats a few dozen texts, so this only bounds texts built with varying lengths).
constexpr std::size_t KeptPreparedStatements = 64;

QString nextConnectionName() {
    static std::atomic<quint64> counter{0};
    return QStringLiteral("tqc-db-%1").arg(++counter);
}

// SQLite through a "file:" URI so that mode=rw refuses to create a missing file.
QString sqliteUri(const QString& path, bool create) {
    const QString file =
        QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    return file + (create ? QStringLiteral("?mode=rwc") : QStringLiteral("?mode=rw"));
}

} // namespace

Database::Database()
    : m_error(notOpenError(m_spec.driver)) {}

Database::~Database() {
    close();
    for (Statement* statement : m_statements)
        statement->m_db = nullptr;
}

bool Database::open(const ConnectionParameters& spec) {
    close();
    m_spec = spec;
    m_dialect = Dialect(spec.engine);
    m_error = {};

    if (!QSqlDatabase::isDriverAvailable(spec.driver)) {
        setError(errorNumber(QSqlError::ConnectionError),
                 QStringLiteral("Database driver not available: ") + spec.driver);
        return false;
    }
    if (!spec.refusal.isEmpty()) {
        setError(errorNumber(QSqlError::ConnectionError), spec.refusal);
        return false;
    }
    const bool sqlite = spec.driver == QStringLiteral("QSQLITE");
    const bool odbc = spec.driver == QStringLiteral("QODBC");
    if (sqlite && !spec.createSqliteFile && !QFileInfo(spec.databaseName).isFile()) {
        setError(errorNumber(QSqlError::ConnectionError),
                 QStringLiteral("Database file not found: ") + spec.databaseName);
        return false;
    }
    // A login to a hung server would wait for the whole login time-out, which no watch covers.
    if (!sqlite && watchedCallsCut()) {
        setError(errorNumber(QSqlError::ConnectionError),
                 QStringLiteral("The program is stopping: no new connection to the server"));
        return false;
    }

    m_connectionName = nextConnectionName();
    m_db = QSqlDatabase::addDatabase(spec.driver, m_connectionName);
    const int timeout = std::max(1, spec.loginTimeoutSec);
    if (sqlite) {
        m_db.setDatabaseName(sqliteUri(spec.databaseName, spec.createSqliteFile));
        // A file locked by another writer is waited for up to the query time-out.
        m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1")
                                   .arg(std::max(0, spec.queryTimeoutSec) * 1000));
    } else if (spec.driver == QStringLiteral("QPSQL")) {
        m_db.setHostName(spec.host);
        if (spec.port > 0)
            m_db.setPort(spec.port);
        m_db.setDatabaseName(spec.databaseName);
        m_db.setUserName(spec.user);
        m_db.setPassword(spec.password);
        // Keep-alives find a server whose machine or network is gone; the server ends a
        // statement (or a lock wait) that runs past the query time-out itself.
        // The encryption level's options too: libpq settles encryption and the certificate
        // before it sends the login, so a refused level never carries the password.
        const QString tls = postgresTlsOptions(spec);
        m_db.setConnectOptions(QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=30;"
                                              "keepalives_interval=10;keepalives_count=3;"
                                              "options='-c statement_timeout=%2'")
                                   .arg(timeout)
                                   .arg(std::max(0, spec.queryTimeoutSec) * 1000) +
                               (tls.isEmpty() ? QString() : u';' + tls));
    } else {
        // ODBC: user and password are inside the connection string, quoted as ODBC requires;
        // Qt would append them unquoted.
        m_db.setDatabaseName(spec.databaseName);
        m_db.setConnectOptions(
            QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%2")
                .arg(timeout)
                .arg(std::max(0, spec.queryTimeoutSec)));
    }

    const std::set<int> socketsBefore = odbc ? openSockets() : std::set<int>();
    if (!m_db.open()) {
        setError(m_db.lastError());
        m_error.description = explainRefusal(spec, m_error.description);
        const DbError failure = m_error;
        close();
        m_error = failure;
        return false;
    }
    if (odbc)
        m_odbcSocket = newSocket(socketsBefore, openSockets());
    if (!setUpSession()) {
        const DbError failure = m_error;
        close();
        m_error = failure;
        return false;
    }
    return true;
}

bool Database::setUpSession() {
    for (const SessionStatement& statement : m_dialect.sessionStatements(m_spec.queryTimeoutSec)) {
        if (exec(statement.sql))
            continue;
        if (statement.required)
            return false;
        m_error = {};
    }
    return true;
}

void Database::close() {
    m_error = notOpenError(m_spec.driver);
    m_reopenBeforeNext = false;
    m_inTransaction = false;
    // Queries first: a connection closed under a live query makes some drivers complain.
    for (Statement* statement : m_statements)
        statement->detach(m_error);
    m_prepared.clear();
    if (!m_connectionName.isEmpty()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        m_connectionName.clear();
    }
    m_odbcSocket = {};
}

bool Database::isOpen() const {
    return m_db.isValid() && m_db.isOpen();
}

bool Database::usable() {
    if (!m_reopenBeforeNext)
        return isOpen();
    // A new connection now would drop the open transaction unseen and run its remaining
    // statements one by one: they fail, keeping the last error, until the rollback ends it.
    if (m_inTransaction)
        return false;
    const ConnectionParameters spec = m_spec;
    return open(spec);
}

bool Database::begin() {
    if (!usable())
        return false;
    if (!watched([this] { return m_db.transaction(); })) {
        setTransactionError();
        return false;
    }
    m_inTransaction = true;
    return true;
}

bool Database::commit() {
    if (!isOpen())
        return false;
    m_inTransaction = false;
    if (!watched([this] { return m_db.commit(); })) {
        setTransactionError();
        return false;
    }
    return true;
}

bool Database::rollback() {
    if (!isOpen())
        return false;
    m_inTransaction = false;
    if (!watched([this] { return m_db.rollback(); })) {
        setTransactionError();
        return false;
    }
    return true;
}

void Database::setTransactionError() {
    if (!isOpen()) // the hang watch dropped the connection and said why
        return;
    if (!isSqlServer()) {
        setError(m_db.lastError());
        return;
    }
    setOdbcError(odbcDiagnostics(m_db), m_db.lastError());
    // Through FreeTDS a transaction that failed to begin or end leaves the driver's own idea of it
    // (autocommit off, no transaction on the server) apart from the server's: every later
    // statement would commit on its own. A new connection starts from a known state.
    m_reopenBeforeNext = true;
}

template <typename Call> auto Database::watched(Call&& call) -> decltype(call()) {
    const HangWatch watch(serverSocket(), m_spec.queryTimeoutSec);
    auto result = call();
    if (watch.fired()) {
        result = {}; // a query of the dropped connection goes before it
        dropUnansweredConnection();
    }
    return result;
}

bool Database::runWatched(QSqlQuery& query, const QVariantList& params) {
    return watched([this, &query, &params] { return run(query, params); });
}

int Database::serverSocket() const {
    if (!isOpen())
        return -1;
    if (m_spec.driver == QStringLiteral("QODBC"))
        return stillOpen(m_odbcSocket);
    if (m_spec.driver == QStringLiteral("QPSQL"))
        return postgresSocket(*m_db.driver());
    return -1;
}

void Database::dropUnansweredConnection() {
    const DbError why{
        m_spec.driver, errorNumber(QSqlError::ConnectionError),
        watchedCallsCut()
            ? QStringLiteral("The server did not answer before the program stopped: connection "
                             "closed")
            : QStringLiteral("The server did not answer within %1 s: connection closed")
                  .arg(m_spec.queryTimeoutSec)};
    close();
    m_error = why;
}

std::unique_ptr<QSqlQuery> Database::newQuery() {
    auto query = std::make_unique<QSqlQuery>(m_db);
    query->setForwardOnly(true);
    return query;
}

bool Database::isSqlServer() const {
    return engine() == Engine::SqlServer;
}

QVariant Database::bindable(const QVariant& value) const {
    return value.typeId() == QMetaType::QDateTime
               ? boundDateTime(value.toDateTime(), m_spec.driver, engine())
               : value;
}

bool Database::run(QSqlQuery& query, const QVariantList& params) {
    if (isSqlServer()) {
        QVariantList values;
        values.reserve(params.size());
        for (const QVariant& value : params)
            values.append(bindable(value));
        QList<OdbcDiagnostic> failure;
        if (execOdbcPrepared(query, values, failure))
            return true;
        setOdbcError(failure, query.lastError());
        return false;
    }
    for (qsizetype i = 0; i < params.size(); ++i)
        query.bindValue(int(i), bindable(params.at(i)));
    if (!query.exec()) {
        setError(query.lastError());
        return false;
    }
    return true;
}

Database::RanQuery::RanQuery(std::unique_ptr<QSqlQuery> own)
    : m_own(std::move(own))
    , m_query(m_own.get()) {}

Database::RanQuery::RanQuery(QSqlQuery* kept)
    : m_query(kept) {}

Database::RanQuery::RanQuery(RanQuery&& other) noexcept
    : m_own(std::move(other.m_own))
    , m_query(std::exchange(other.m_query, nullptr)) {}

Database::RanQuery& Database::RanQuery::operator=(RanQuery&& other) noexcept {
    if (this != &other) {
        release();
        m_own = std::move(other.m_own);
        m_query = std::exchange(other.m_query, nullptr);
    }
    return *this;
}

Database::RanQuery::~RanQuery() {
    release();
}

void Database::RanQuery::release() {
    if (m_query && !m_own)
        m_query->finish(); // a kept statement must not hold a cursor or lock until its next use
    m_own.reset();
    m_query = nullptr;
}

Database::RanQuery Database::execute(const QString& sql, const QVariantList& params) {
    if (!usable())
        return {};
    return watched([this, &sql, &params] { return executeOpen(sql, params); });
}

Database::RanQuery Database::executeOpen(const QString& sql, const QVariantList& params) {
    if (params.isEmpty()) {
        // Without values the text goes as it is: some statements cannot be prepared.
        auto query = newQuery();
        if (!query->exec(sql)) {
            setError(*query);
            return {};
        }
        return RanQuery(std::move(query));
    }
    const QString typed = m_dialect.typedMarks(sql, params);
    if (!keepsPrepared()) {
        auto query = newQuery();
        if (!query->prepare(typed)) {
            setError(*query);
            return {};
        }
        return run(*query, params) ? RanQuery(std::move(query)) : RanQuery();
    }
    QSqlQuery* query = keptPrepared(typed);
    if (!query)
        return {};
    RanQuery ran(query);
    return run(*query, params) ? std::move(ran) : RanQuery();
}

bool Database::keepsPrepared() const {
    // SQLite keeps the compiled statement and PostgreSQL the named one for the connection's
    // life. Through ODBC to SQL Server (FreeTDS) a kept handle is unprepared and prepared again
    // at every execution, so keeping it would only hold server handles.
    return m_spec.driver == QStringLiteral("QSQLITE") || m_spec.driver == QStringLiteral("QPSQL");
}

QSqlQuery* Database::keptPrepared(const QString& sql) {
    if (const auto kept = m_prepared.find(sql); kept != m_prepared.end())
        return kept->second.get();
    auto query = newQuery();
    if (!query->prepare(sql)) {
        setError(*query);
        return nullptr;
    }
    if (m_prepared.size() >= KeptPreparedStatements)
        m_prepared.clear();
    return m_prepared.emplace(sql, std::move(query)).first->second.get();
}

bool Database::exec(const QString& sql, const QVariantList& params) {
    return bool(execute(sql, params));
}

std::optional<int> Database::execCounted(const QString& sql, const QVariantList& params) {
    const auto query = execute(sql, params);
    if (!query)
        return std::nullopt;
    return query->numRowsAffected();
}

std::optional<Rows> Database::query(const QString& sql, const QVariantList& params) {
    const auto query = execute(sql, params);
    if (!query)
        return std::nullopt;
    Rows rows;
    // The driver builds every field of a record anew each time it is asked; names and types are
    // the same in every row, so later rows copy the first and take only the values.
    while (query->next()) {
        if (rows.isEmpty()) {
            rows.append(query->record());
            continue;
        }
        QSqlRecord row = rows.first();
        for (int i = 0; i < row.count(); ++i)
            row.setValue(i, query->value(i));
        rows.append(std::move(row));
    }
    if (query->lastError().isValid()) {
        setError(query->lastError());
        return std::nullopt;
    }
    return rows;
}

std::optional<ValueRows> Database::queryValues(const QString& sql, const QVariantList& params) {
    const auto query = execute(sql, params);
    if (!query)
        return std::nullopt;
    ValueRows result{query->record(), {}};
    const int count = result.columns.count();
    while (query->next()) {
        QVariantList row;
        row.reserve(count);
        for (int i = 0; i < count; ++i)
            row.append(query->value(i));
        result.rows.append(std::move(row));
    }
    if (query->lastError().isValid()) {
        setError(query->lastError());
        return std::nullopt;
    }
    return result;
}

std::optional<QVariant> Database::queryValue(const QString& sql, const QVariantList& params) {
    const auto query = execute(sql, params);
    if (!query)
        return std::nullopt;
    if (query->next())
        return query->value(0);
    if (query->lastError().isValid()) {
        setError(query->lastError());
        return std::nullopt;
    }
    return QVariant();
}

std::optional<qint64> Database::insertReturningKey(const QString& table, const QStringList& columns,
                                                   const QVariantList& values,
                                                   const QString& keyColumn) {
    if (!usable())
        return std::nullopt;
    if (columns.size() != values.size()) {
        setError(errorNumber(QSqlError::StatementError),
                 QStringLiteral("%1 columns but %2 values for %3")
                     .arg(columns.size())
                     .arg(values.size())
                     .arg(table));
        return std::nullopt;
    }
    QStringList names = columns;
    names << table << keyColumn;
    QStringList quoted;
    for (const QString& name : names) {
        const auto identifier = m_dialect.quoteIdentifier(name);
        if (!identifier) {
            setError(errorNumber(QSqlError::StatementError),
                     QStringLiteral("Not a valid table or column name: \"%1\"").arg(name));
            return std::nullopt;
        }
        quoted << *identifier;
    }
    const QString quotedKey = quoted.takeLast();
    const QString quotedTable = quoted.takeLast();
    const auto query =
        execute(m_dialect.insertReturningKey(quotedTable, quoted, quotedKey), values);
    if (!query)
        return std::nullopt;
    // The key is the named column of the last result: SQL Server may hand back the insert's row
    // count, and rows an AFTER trigger on the table selects, before it.
    QVariant generated;
    bool found = false;
    do {
        if (query->next()) {
            const int column = query->record().indexOf(keyColumn);
            found = column >= 0;
            generated = found ? query->value(column) : QVariant();
        }
    } while (query->nextResult());
    // A NULL (SCOPE_IDENTITY() after an insert that added no row) would read as key 0.
    bool ok = false;
    const qint64 key = generated.toLongLong(&ok);
    if (!found || generated.isNull() || !ok) {
        setError(errorNumber(QSqlError::StatementError),
                 QStringLiteral("No generated key returned for ") + table);
        return std::nullopt;
    }
    return key;
}

std::optional<QStringList> Database::tableColumns(const QString& table) {
    if (!usable())
        return std::nullopt;
    if (!m_dialect.quoteIdentifier(table)) {
        setError(errorNumber(QSqlError::StatementError),
                 QStringLiteral("Not a valid table name: \"%1\"").arg(table));
        return std::nullopt;
    }
    const QSqlRecord record = m_db.record(table);
    if (record.isEmpty()) {
        setError(errorNumber(QSqlError::StatementError), QStringLiteral("No table named ") + table);
        return std::nullopt;
    }
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    return names;
}

Statement Database::prepare(const QString& sql) {
    std::unique_ptr<QSqlQuery> query;
    if (usable()) {
        query = newQuery();
        if (!query->prepare(sql)) {
            setError(*query);
            query.reset();
        }
    }
    Statement statement(this, std::move(query), m_error);
    m_statements.push_back(&statement);
    return statement;
}

void Database::setError(const QSqlError& error) {
    QString description = error.databaseText().trimmed();
    if (description.isEmpty())
        description = error.driverText().trimmed();
    const QString native = error.nativeErrorCode();
    setError(native.isEmpty() ? errorNumber(error.type()) : native, description);
}

void Database::setError(const QSqlQuery& query) {
    if (isSqlServer())
        setOdbcError(odbcDiagnostics(query), query.lastError());
    else
        setError(query.lastError());
}

void Database::setOdbcError(const QList<OdbcDiagnostic>& records, const QSqlError& fallback) {
    if (records.isEmpty()) {
        setError(fallback);
        return;
    }
    const OdbcFailure failure = odbcFailure(records);
    setError(failure.numbers, failure.description);
    // A deadlock's victim, a cursor left open by a failure, or a lost link: the connection's
    // state is no longer the one the program works from.
    if (failure.spoilsConnection)
        m_reopenBeforeNext = true;
}

void Database::setError(const QString& number, const QString& description) {
    m_error = {m_spec.driver, number, redacted(description)};
}

QString Database::redacted(QString text) const {
    return maskSecrets(std::move(text), m_spec.secrets);
}

} // namespace tqc
