/*
 * Builds the ConnectionParameters for the target or the source side from the settings. When the
 * option is not DatabaseServerOption, the result is an SQLite file. Otherwise the server-kind
 * setting picks PostgreSQL or SQL Server. The target always logs in with its user ID and password,
 * while the source takes whatever login sourceCredentials derives from dbSourceSAM. PostgreSQL
 * gets host, port and credentials as separate fields, but SQL Server gets one ODBC connection
 * string in databaseName. A level from dbEncrypt that the chosen driver cannot meet becomes a
 * refusal text instead of a weaker connection.
 */
#include "db/ConnectionParameters.h"

#include "db/KerberosTicket.h"
#include "db/SqlServerAddress.h"
#include "settings/Settings.h"

#include <algorithm>

namespace tqc {

namespace {

// The value is taken by copy, so replace changes only this copy. Each closing brace is doubled so
// it cannot end the value early: a}b becomes {a}}b}.
QString braced(QString value) {
    return u'{' + value.replace(u'}', QStringLiteral("}}")) + u'}';
}

// The match ignores case, so "postgresql" also selects PostgreSQL. Any other kind, including an
// empty one, leads the callers to SQL Server.
bool isPostgres(const QString& serverKind) {
    return serverKind.compare(QStringLiteral("POSTGRESQL"), Qt::CaseInsensitive) == 0;
}

enum class Login { Password, Integrated, None };

// user and password are read only when login is Password.
struct Credentials {
    Login login = Login::Password;
    QString user;
    QString password;
};

// The source login chosen by dbSourceSAM: "SSA" names a user, "TRUE" and "SSPI" the
// operating-system identity, anything else nothing.
Credentials sourceCredentials(const Settings& settings) {
    // Upper-cased first, so "ssa" or "Sspi" match as well.
    const QString sam = settings.connections.dbSourceSAM.toUpper();
    if (sam == QStringLiteral("SSA"))
        return {Login::Password, settings.connections.dbSourceUserID,
                settings.connections.dbSourceUserPassword};
    if (sam == QStringLiteral("TRUE") || sam == QStringLiteral("SSPI"))
        return {Login::Integrated, {}, {}};
    return {Login::None, {}, {}};
}

// No host, login or encryption is set for a file, but the two time-outs are still copied.
ConnectionParameters sqliteSpec(const QString& file, const Settings& settings) {
    ConnectionParameters spec;
    spec.driver = QStringLiteral("QSQLITE");
    spec.engine = Engine::Sqlite;
    spec.databaseName = file;
    spec.loginTimeoutSec = settings.connections.dbLoginTimeout;
    spec.queryTimeoutSec = settings.connections.dbQueryTimeout;
    return spec;
}

// "host", "host:port" or "[v6-address]:port".
void splitHostPort(const QString& server, ConnectionParameters& spec) {
    // The port is split off only at the last colon, and only when the text is bracketed or has
    // exactly one colon, so a bare IPv6 address keeps its colons. For example, "db:5433" gives
    // host db and port 5433.
    QString host = server.trimmed();
    // -1 means no port was given.
    int port = -1;
    const qsizetype colon = host.lastIndexOf(u':');
    const bool bracketed = host.startsWith(u'[');
    // For "[::1]" the text after the last colon is "1]", which is not a number, so nothing is cut
    // and the port stays -1.
    if (colon > 0 && (bracketed || host.count(u':') == 1)) {
        bool ok = false;
        const int parsed = host.mid(colon + 1).toInt(&ok);
        if (ok) {
            port = parsed;
            host.truncate(colon);
        }
    }
    // Brackets come off only after the port is removed: "[fe80::1]:5433" gives host fe80::1 and
    // port 5433.
    if (bracketed && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    spec.host = host;
    spec.port = port;
}

void setEncryption(ConnectionParameters& spec, const Settings& settings) {
    spec.encryption = encryptionLevel(settings.connections.dbEncrypt);
    spec.caFile = settings.connections.dbCaFile;
}

ConnectionParameters postgresSpec(const QString& server, const QString& database,
                                  const Credentials& credentials, const Settings& settings) {
    ConnectionParameters spec;
    spec.driver = QStringLiteral("QPSQL");
    spec.engine = Engine::Postgres;
    splitHostPort(server, spec);
    spec.databaseName = database;
    // An integrated login is the operating-system user: libpq then sends no user or password.
    if (credentials.login == Login::Password) {
        spec.user = credentials.user;
        spec.password = credentials.password;
    }
    spec.loginTimeoutSec = settings.connections.dbLoginTimeout;
    spec.queryTimeoutSec = settings.connections.dbQueryTimeout;
    if (!spec.password.isEmpty())
        spec.secrets << spec.password;
    // Must run before the CA-file check below, which reads the level it sets.
    setEncryption(spec, settings);
    // Qt's driver turns every ";" of its options into a space, which would name another file.
    if (spec.encryption == Encryption::Verified && spec.caFile.contains(u';'))
        spec.refusal = QStringLiteral("The CA file name may not contain \";\": ") + spec.caFile;
    return spec;
}

// Adds the encryption the level asks for to an ODBC connection string; what the driver cannot
// give is a refusal, so that no login goes out weaker than required.
QString odbcEncryption(Encryption level, bool freeTds, QString& text) {
    // The return value is the refusal text, empty when the connection may go ahead. AsDriver
    // neither adds to the string nor refuses, whatever the driver.
    if (level == Encryption::AsDriver)
        return {};
    // Every level above AsDriver with a driver other than FreeTDS is refused rather than tried.
    if (!freeTds)
        return QStringLiteral("dbEncrypt is only supported with the FreeTDS ODBC driver");
    if (level == Encryption::Verified)
        return QStringLiteral(
            "dbEncrypt=2 cannot be met with FreeTDS: its ODBC connection string takes no CA file "
            "or host-name check (set \"ca file\" in freetds.conf and use dbEncrypt=1)");
    // Only Required with FreeTDS gets here: ";Encryption=require" is appended and no refusal is
    // returned.
    text += QStringLiteral(";Encryption=require");
    return {};
}

ConnectionParameters sqlServerSpec(const QString& server, const QString& database,
                                   const Credentials& credentials, const Settings& settings) {
    // A non-empty address.refusal takes precedence over any encryption refusal below.
    const SqlServerAddress address = sqlServerAddress(server);
    // The driver name is always braced, while the server and database are braced only when
    // odbcValue finds special characters. For example: DRIVER={FreeTDS};SERVER=host;DATABASE=db.
    QString text = QStringLiteral("DRIVER=") + braced(settings.connections.dbOdbcDriver) +
                   QStringLiteral(";SERVER=") + odbcValue(address.server) +
                   QStringLiteral(";DATABASE=") + odbcValue(database);
    // A None login adds neither UID/PWD nor Trusted_Connection.
    if (credentials.login == Login::Password)
        text += QStringLiteral(";UID=") + odbcValue(credentials.user) + QStringLiteral(";PWD=") +
                odbcValue(credentials.password);
    else if (credentials.login == Login::Integrated)
        text += QStringLiteral(";Trusted_Connection=yes");
    // FreeTDS is recognised only when dbOdbcDriver equals that name, ignoring case.
    const bool freeTds = settings.connections.dbOdbcDriver.compare(QStringLiteral("FreeTDS"),
                                                                   Qt::CaseInsensitive) == 0;
    // FreeTDS left to find the protocol version itself retries a server that never answers
    // without end, whatever the login time-out; with a fixed version the time-out holds.
    // Without a client character set it takes the process locale's, which a service often
    // lacks: texts read back would lose every character outside ASCII.
    if (freeTds)
        text += QStringLiteral(";TDS_Version=7.4;ClientCharset=UTF-8");

    ConnectionParameters spec;
    // The level is set first because odbcEncryption reads it. When the address already has a
    // refusal, odbcEncryption is not called and nothing is appended to the string.
    setEncryption(spec, settings);
    spec.refusal = address.refusal.isEmpty() ? odbcEncryption(spec.encryption, freeTds, text)
                                             : address.refusal;
    // explainRefusal appends this hint to every failure text of the connection.
    if (freeTds && credentials.login == Login::Integrated)
        spec.failureHint = integratedLoginHint();
    spec.driver = QStringLiteral("QODBC");
    spec.engine = Engine::SqlServer;
    // The whole string goes here, and spec.user and spec.password stay empty for ODBC.
    spec.databaseName = text;
    spec.loginTimeoutSec = settings.connections.dbLoginTimeout;
    spec.queryTimeoutSec = settings.connections.dbQueryTimeout;
    // Both forms are listed because the string carries the password as odbcValue writes it: "a;b"
    // appears as {a;b}.
    if (!credentials.password.isEmpty())
        spec.secrets << credentials.password << odbcValue(credentials.password);
    return spec;
}

} // namespace

// Braces are added when any special character occurs, or when the value starts or ends with
// whitespace. So "p;w" becomes {p;w} and " pw" becomes { pw}, while "pw" and an empty value come
// back unchanged.
QString odbcValue(const QString& value) {
    static const QString special = QStringLiteral("[]{}(),;?*=!@");
    const bool needsBraces =
        std::any_of(value.cbegin(), value.cend(), [](QChar c) { return special.contains(c); }) ||
        (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    return needsBraces ? braced(value) : value;
}

ConnectionParameters targetSpec(const Settings& settings, qint16 option,
                                const QString& databaseOrFile, const QString& server) {
    // Every option other than DatabaseServerOption selects SQLite, and server is then ignored.
    if (option != DatabaseServerOption)
        return sqliteSpec(databaseOrFile, settings);
    const Credentials login{Login::Password, settings.connections.dbTargetUserID,
                            settings.connections.dbTargetPassword};
    return isPostgres(settings.connections.dbServerKind)
               ? postgresSpec(server, databaseOrFile, login, settings)
               : sqlServerSpec(server, databaseOrFile, login, settings);
}

ConnectionParameters targetSpec(const Settings& settings) {
    // The option decides whether dbDatabase or dbAdvFile is passed on.
    const bool server = settings.connections.dbConnOption == DatabaseServerOption;
    return targetSpec(settings, settings.connections.dbConnOption,
                      server ? settings.connections.dbDatabase : settings.connections.dbAdvFile,
                      settings.connections.dbServer);
}

ConnectionParameters sourceSpec(const Settings& settings, qint16 option,
                                const QString& databaseOrFile, const QString& server) {
    if (option != DatabaseServerOption)
        return sqliteSpec(databaseOrFile, settings);
    // Unlike the target, the source may log in with an integrated login or with no login at all.
    const Credentials login = sourceCredentials(settings);
    return isPostgres(settings.connections.dbSourceServerKind)
               ? postgresSpec(server, databaseOrFile, login, settings)
               : sqlServerSpec(server, databaseOrFile, login, settings);
}

ConnectionParameters sourceSpec(const Settings& settings) {
    const bool server = settings.connections.dbSourceConnOption == DatabaseServerOption;
    return sourceSpec(settings, settings.connections.dbSourceConnOption,
                      server ? settings.connections.dbSourceDatabase
                             : settings.connections.dbSourceFile,
                      settings.connections.dbSourceServer);
}

} // namespace tqc
