/*
 * Creates a new SQLite file or PostgreSQL database and runs a schema script into it, returning an
 * empty text on success and a message otherwise. Both paths refuse an existing target and read the
 * script before creating anything, so an unreadable schema file leaves nothing behind. When the
 * script fails, they remove what they created. The PostgreSQL path keeps a second connection to
 * the postgres maintenance database, which looks for the name, creates the database and drops it
 * again on failure.
 */
#include "CreateDatabase.h"

#include "db/Database.h"
#include "db/SqlScript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tqc {

namespace {

// The script text, or an empty text with the reason in error.
QString readScript(const QString& scriptPath, QString& error) {
    QFile file(scriptPath);
    // Only this branch sets error, and callers test error rather than the returned text, because a
    // readable but empty file also yields an empty text.
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the schema file %1: %2")
                    .arg(scriptPath, file.errorString());
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

QString scriptFailure(const QString& scriptPath, const Database& db) {
    return QStringLiteral("the schema file %1 failed: %2").arg(scriptPath, db.firstErrorText());
}

} // namespace

QString createSqliteDatabase(const QString& scriptPath, const QString& filePath) {
    const QFileInfo file(filePath);
    // Existence is checked first, so an existing file is never opened, even one that is not a
    // database.
    if (file.exists())
        return QStringLiteral("%1 already exists; it was left as it is").arg(filePath);
    // A missing folder is refused here with its own message, rather than as a failure of open.
    if (!file.absoluteDir().exists())
        return QStringLiteral("the folder %1 does not exist").arg(file.absolutePath());
    QString error;
    const QString script = readScript(scriptPath, error);
    // The script is read before the file is created, so a bad schema path leaves no empty database
    // file behind.
    if (!error.isEmpty())
        return error;

    ConnectionParameters spec;
    spec.databaseName = filePath;
    spec.createSqliteFile = true;
    Database db;
    if (!db.open(spec))
        return QStringLiteral("cannot create %1: %2").arg(filePath, db.firstErrorText());
    if (runSqlScript(db, script))
        return {};
    error = scriptFailure(scriptPath, db);
    // The connection is closed before the file is removed, so it no longer holds the file open.
    db.close();
    QFile::remove(filePath);
    return error;
}

QString createPostgresDatabase(const QString& scriptPath, const PostgresServer& server,
                               const QString& requestedName) {
    // quoteIdentifier gives no value for a name it will not quote; the quoted form is needed
    // because CREATE and DROP DATABASE cannot take the name as a bound parameter.
    const auto quotedName = Dialect(Engine::Postgres).quoteIdentifier(requestedName);
    if (!quotedName)
        return QStringLiteral("\"%1\" is not a plain database name: use letters, digits and _ "
                              "only, not starting with a digit")
            .arg(requestedName);
    // The name as PostgreSQL folds it, and as the quoted CREATE makes it: every step uses it.
    const QString databaseName = requestedName.toLower();
    QString error;
    const QString script = readScript(scriptPath, error);
    if (!error.isEmpty())
        return error;

    ConnectionParameters spec;
    spec.driver = QStringLiteral("QPSQL");
    spec.engine = Engine::Postgres;
    spec.host = server.host;
    spec.port = server.port;
    spec.user = server.user;
    spec.databaseName = QStringLiteral("postgres");
    Database maintenance;
    if (!maintenance.open(spec))
        return QStringLiteral("cannot reach PostgreSQL: ") + maintenance.firstErrorText();
    // The lookup binds the name as a parameter. No value means the query itself failed, and an
    // invalid QVariant means no row, so the name is free.
    const auto existing = maintenance.queryValue(
        QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {databaseName});
    if (!existing)
        return maintenance.firstErrorText();
    if (existing->isValid())
        return QStringLiteral("the database %1 already exists; it was left as it is")
            .arg(databaseName);
    if (!maintenance.exec(QStringLiteral("CREATE DATABASE ") + *quotedName))
        return QStringLiteral("cannot create the database %1: %2")
            .arg(databaseName, maintenance.firstErrorText());

    spec.databaseName = databaseName;
    Database created;
    // A failure either to open the new database or to run the script into it leads to the same
    // cleanup below.
    if (created.open(spec) && runSqlScript(created, script))
        return {};
    error = scriptFailure(scriptPath, created);
    // The new database's connection is closed before the DROP, since PostgreSQL refuses to drop a
    // database that still has a session open on it.
    created.close();
    maintenance.exec(QStringLiteral("DROP DATABASE ") + *quotedName);
    return error;
}

} // namespace tqc
