#pragma once

#include <QString>

namespace tqc {

class Database;
struct ConnectionParameters;

// What a server connection demands of its transport (dbEncrypt).
enum class Encryption {
    AsDriver = 0, // whatever the driver does by default
    Required = 1, // encrypted, whoever answers
    Verified = 2, // encrypted, and the server's certificate checked against the host name
};

// dbEncrypt as a level: 1 requires encryption, 2 or more verification, anything else leaves
// the driver's default.
Encryption encryptionLevel(qint16 dbEncrypt);

// The CA certificates libpq checks against when dbCaFile is empty: Debian's system store.
inline const QString SystemCaBundle = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");

// libpq connection options for the level, as Qt's PostgreSQL driver takes them (";"-separated).
QString postgresTlsOptions(const ConnectionParameters& spec);

// A refused open in words: the server offers no encryption, its certificate is not trusted, or
// its name does not match; the driver's own text follows. Other failures come back unchanged.
// The connection's failureHint ends either.
QString explainRefusal(const ConnectionParameters& spec, const QString& driverText);

// How an open server connection is protected, as the server sees it: "encrypted (TLSv1.3),
// certificate verified" (against the host name), "encrypted, certificate not verified", "not
// encrypted", or why that could not be found out.
QString describeEncryption(Database& db, Encryption level);
// The statement that asks SQL Server whether this connection is encrypted.
QString encryptionQuerySql();

} // namespace tqc
