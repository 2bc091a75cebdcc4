#pragma once

#include "db/ConnectionSecurity.h"
#include "db/Dialect.h"

#include <QString>
#include <QStringList>

namespace tqc {

struct Settings;

// Everything needed to open one connection. Built from the settings by the functions below; the
// password travels only here and in the ODBC connection string, never into any message.
struct ConnectionParameters {
    QString driver = QStringLiteral("QSQLITE"); // Qt Sql driver: QSQLITE, QPSQL or QODBC
    Engine engine = Engine::Sqlite;             // the SQL dialect spoken behind the driver
    // QSQLITE: the file path; QPSQL: the database; QODBC: the whole ODBC connection string.
    QString databaseName;
    QString host; // QPSQL only
    int port = -1;
    QString user;     // QPSQL only (ODBC carries UID in the connection string)
    QString password; // QPSQL only (ODBC carries PWD in the connection string)
    int loginTimeoutSec = 10;
    int queryTimeoutSec = 0; // 0: statements are not timed
    // Server connections: the encryption required (dbEncrypt) and the CA file for checking the
    // server's certificate (dbCaFile; empty: the system's store).
    Encryption encryption = Encryption::AsDriver;
    QString caFile;
    // Why this connection must not be tried at all (a level the driver cannot give): the open
    // fails with this text before anything is sent.
    QString refusal;
    // Said after the driver's text when the open fails: what the site must provide.
    QString failureHint;
    // An SQLite file is never created by an ordinary open; only tools and test fixtures set this.
    bool createSqliteFile = false;
    // Texts that must not appear in error messages (the password, however it was passed).
    QStringList secrets;
};

// The connection-string value form ODBC requires: braces around values with special characters,
// a closing brace doubled inside them.
QString odbcValue(const QString& value);

// Target: option 1 is a database server (SQL Server over ODBC, or PostgreSQL when dbServerKind
// says so) with databaseOrFile as the database; any other option is the SQLite file
// databaseOrFile. Always logs in with dbTargetUserID/dbTargetPassword.
ConnectionParameters targetSpec(const Settings& settings, qint16 option,
                                const QString& databaseOrFile, const QString& server);
// The target as configured: dbConnOption, dbDatabase or dbAdvFile, dbServer.
ConnectionParameters targetSpec(const Settings& settings);

// Source: option 1 is a database server chosen by dbSourceServerKind with the authentication
// that dbSourceSAM selects; any other option is the SQLite file databaseOrFile.
ConnectionParameters sourceSpec(const Settings& settings, qint16 option,
                                const QString& databaseOrFile, const QString& server);
// The source as configured: dbSourceConnOption, dbSourceDatabase or dbSourceFile, dbSourceServer.
ConnectionParameters sourceSpec(const Settings& settings);

} // namespace tqc
