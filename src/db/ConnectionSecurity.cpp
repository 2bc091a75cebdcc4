/*
 * Maps dbEncrypt to an encryption level and turns that level into libpq options. It also explains
 * refused opens and reports how an open connection is protected. explainRefusal matches known
 * driver phrases, or an unreadable CA file, and words the refusal. It adds PasswordKept and the
 * driver's text, then always ends with the spec's failureHint. describeEncryption asks the open
 * connection itself, through pg_stat_ssl for PostgreSQL or CONNECTIONPROPERTY for SQL Server. It
 * words the answer with the level the spec required.
 */
#include "db/ConnectionSecurity.h"

#include "db/ConnectionParameters.h"
#include "db/Database.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tqc {

namespace {

// A value of a libpq connection string: quoted, with backslashes and quotes escaped.
QString libpqValue(QString value) {
    // Backslashes are doubled before quotes are escaped, so the added escapes are not doubled
    // again: a'b\c becomes 'a\'b\\c'.
    value.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + value + u'\'';
}

// None: the text matched no known phrase.
enum class Refusal { None, NoEncryption, Untrusted, NameMismatch };

// The drivers' texts for the three refusals: libpq's, then FreeTDS's.
Refusal refusalIn(const QString& text) {
    // Substring matches ignore case. The checks run in the order no encryption, name mismatch,
    // untrusted, so a text matching several gets the earliest.
    const auto has = [&text](const char* words) {
        return text.contains(QLatin1String(words), Qt::CaseInsensitive);
    };
    if (has("does not support SSL") || has("encryption not supported") ||
        has("does not support encryption"))
        return Refusal::NoEncryption;
    if (has("does not match host name") || has("hostname does not match"))
        return Refusal::NameMismatch;
    if (has("certificate verify failed") || has("root certificate") ||
        has("error verifying certificate"))
        return Refusal::Untrusted;
    return Refusal::None;
}

const QString PasswordKept = QStringLiteral("; the password was not sent");

} // namespace

// 0 or any negative value gives AsDriver, 1 gives Required, and 2 or 5 give Verified.
Encryption encryptionLevel(qint16 dbEncrypt) {
    if (dbEncrypt >= 2)
        return Encryption::Verified;
    return dbEncrypt == 1 ? Encryption::Required : Encryption::AsDriver;
}

QString postgresTlsOptions(const ConnectionParameters& spec) {
    switch (spec.encryption) {
    // No options at all, so libpq keeps its own default.
    case Encryption::AsDriver:
        break;
    case Encryption::Required:
        return QStringLiteral("sslmode=require");
    case Encryption::Verified:
        // An empty caFile falls back to SystemCaBundle, and either path is quoted for libpq.
        return QStringLiteral("sslmode=verify-full;sslrootcert=") +
               libpqValue(spec.caFile.isEmpty() ? SystemCaBundle : spec.caFile);
    }
    return {};
}

namespace {

QString explainEncryptionRefusal(const ConnectionParameters& spec, const QString& driverText) {
    // Without a required level the text passes unchanged, with no PasswordKept.
    if (spec.encryption == Encryption::AsDriver)
        return driverText;
    // simplified folds the driver's line breaks into single spaces.
    const QString detail = QStringLiteral(" (") + driverText.simplified() + u')';
    // The drivers word a CA file they cannot read like a certificate they do not trust.
    if (spec.encryption == Encryption::Verified && !spec.caFile.isEmpty() &&
        ::access(QFile::encodeName(spec.caFile).constData(), R_OK) != 0)
        return QStringLiteral("Refused: the CA file \"%1\" named by dbCaFile cannot be read (%2)")
                   .arg(spec.caFile, QString::fromLocal8Bit(std::strerror(errno))) +
               PasswordKept;
    // A readable CA file, or the Required level, leaves the driver's words to decide.
    switch (refusalIn(driverText)) {
    case Refusal::None:
        break;
    case Refusal::NoEncryption:
        return QStringLiteral("Refused: the server offers no encryption, which dbEncrypt "
                              "requires") +
               PasswordKept + detail;
    case Refusal::Untrusted:
        return QStringLiteral("Refused: the server's certificate is not trusted (not signed by a "
                              "CA in %1)")
                   .arg(spec.caFile.isEmpty() ? QStringLiteral("the system's store")
                                              : u'"' + spec.caFile + u'"') +
               PasswordKept + detail;
    case Refusal::NameMismatch:
        return QStringLiteral("Refused: the server's certificate does not match the host name "
                              "\"%1\"")
                   .arg(spec.host) +
               PasswordKept + detail;
    }
    // A failure matching no phrase is returned as the driver gave it.
    return driverText;
}

} // namespace

QString explainRefusal(const ConnectionParameters& spec, const QString& driverText) {
    // The hint is appended in every case, including unchanged driver texts.
    return explainEncryptionRefusal(spec, driverText) + spec.failureHint;
}

QString encryptionQuerySql() {
    // The connection's own property needs no right to the server's views, which a plain login
    // lacks; sql_variant is cast to text, which every driver reads.
    return QStringLiteral("SELECT CAST(CONNECTIONPROPERTY('encrypt_option') AS nvarchar(10))");
}

QString describeEncryption(Database& db, Encryption level) {
    QString protocol;
    std::optional<Rows> rows;
    // SQLite answers without any query.
    switch (db.engine()) {
    case Engine::Sqlite:
        return QStringLiteral("a local file, no network");
    case Engine::Postgres:
        rows = db.query(
            QStringLiteral("SELECT ssl, version FROM pg_stat_ssl WHERE pid = pg_backend_pid()"));
        break;
    case Engine::SqlServer:
        rows = db.query(encryptionQuerySql());
        break;
    }
    // A failed query gives the connection's error text; an empty result gives the missing-row
    // reason.
    if (!rows || rows->isEmpty())
        return QStringLiteral("encryption unknown: ") +
               (rows ? QStringLiteral("the server has no row for this connection")
                     : db.firstErrorText());
    const QSqlRecord& row = rows->first();
    const QVariant encrypted = row.value(0);
    if (encrypted.isNull())
        return QStringLiteral("encryption unknown: the server did not say");
    // PostgreSQL answers a boolean, SQL Server the text "TRUE" or "FALSE".
    const bool isEncrypted = encrypted.typeId() == QMetaType::Bool
                                 ? encrypted.toBool()
                                 : encrypted.toString().trimmed().compare(QStringLiteral("TRUE"),
                                                                          Qt::CaseInsensitive) == 0;
    if (!isEncrypted)
        return QStringLiteral("not encrypted");
    // Only the PostgreSQL query has a second column. A version of TLSv1.3 gives "encrypted
    // (TLSv1.3), certificate verified" at level Verified.
    if (row.count() > 1 && !row.value(1).toString().isEmpty())
        protocol = QStringLiteral(" (") + row.value(1).toString() + u')';
    // The driver refuses a level-2 connection whose certificate fails, so an open one passed.
    return QStringLiteral("encrypted") + protocol +
           (level == Encryption::Verified ? QStringLiteral(", certificate verified")
                                          : QStringLiteral(", certificate not verified"));
}

} // namespace tqc
