/*
 * Creates a uniquely named PostgreSQL database for one test on the server named by the TQC_PG_*
 * environment variables, and drops it again in the destructor. Both steps go through runOnServer,
 * which connects to the maintenance database postgres with the same settings, because the test
 * database does not exist yet when it is created and cannot be dropped while connected to it.
 * runOnServer keeps its failure text in m_error. targetSettings is the one place the connection is
 * described, and spec and odbcSpec derive from it.
 */
#include "PgTestDatabase.h"

#include "db/Database.h"

#include <QCoreApplication>
#include <QRandomGenerator>

namespace tqc {

namespace {

QString serverAddress() {
    const QString port = qEnvironmentVariable("TQC_PG_PORT");
    // The host alone when TQC_PG_PORT is unset, otherwise host:port.
    return qEnvironmentVariable("TQC_PG_HOST") + (port.isEmpty() ? QString() : u':' + port);
}

QString uniqueName() {
    static int counter = 0;
    // The process id, a per-process counter and 24 random bits as six hex digits keep names apart
    // across parallel runs and repeated instances.
    return QStringLiteral("tqc_test_%1_%2_%3")
        .arg(QCoreApplication::applicationPid())
        .arg(++counter)
        .arg(QRandomGenerator::global()->generate() & 0xffffff, 6, 16, QLatin1Char('0'));
}

} // namespace

bool PgTestDatabase::configured() {
    return !qEnvironmentVariableIsEmpty("TQC_PG_HOST");
}

PgTestDatabase::PgTestDatabase()
    : m_name(uniqueName()) {
    // With TQC_PG_HOST empty, the server is never contacted and m_ready stays false.
    m_ready = configured() && runOnServer(QStringLiteral("CREATE DATABASE \"%1\"").arg(m_name));
    if (!configured())
        m_error = QStringLiteral("TQC_PG_HOST is not set");
}

PgTestDatabase::~PgTestDatabase() {
    // Drops only a database this instance created. WITH (FORCE) ends any connections the test left
    // open, which would otherwise block the drop.
    if (m_ready)
        runOnServer(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_name));
}

Settings PgTestDatabase::targetSettings() const {
    Settings settings;
    settings.connections.dbConnOption = 1;
    settings.connections.dbServerKind = QStringLiteral("POSTGRESQL");
    settings.connections.dbServer = serverAddress();
    settings.connections.dbDatabase = m_name;
    settings.connections.dbTargetUserID = qEnvironmentVariable("TQC_PG_USER");
    settings.connections.dbTargetPassword.clear();
    return settings;
}

ConnectionParameters PgTestDatabase::spec() const {
    return targetSpec(targetSettings());
}

ConnectionParameters PgTestDatabase::odbcSpec() const {
    ConnectionParameters odbc = spec();
    odbc.driver = QStringLiteral("QODBC");
    // No driver log files; text as text, not as "unknown" long columns.
    odbc.databaseName =
        QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER=%1;PORT=%2;DATABASE=%3;UID=%4;"
                       "CommLog=0;Debug=0;UnknownsAsLongVarchar=0;TextAsLongVarchar=0")
            .arg(odbcValue(odbc.host), QString::number(odbc.port), odbcValue(m_name),
                 odbcValue(odbc.user));
    return odbc;
}

bool PgTestDatabase::runOnServer(const QString& sql) {
    Settings maintenance = targetSettings();
    maintenance.connections.dbDatabase = QStringLiteral("postgres");
    Database server;
    if (!server.open(targetSpec(maintenance)) || !server.exec(sql)) {
        m_error =
            QStringLiteral("PostgreSQL at %1: %2").arg(serverAddress(), server.firstErrorText());
        return false;
    }
    return true;
}

} // namespace tqc
