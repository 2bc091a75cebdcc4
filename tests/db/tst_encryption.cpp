/*
 * Checks how the encryption level in dbEncrypt and the CA file in the settings turn into
 * connection parameters, and whether each connection opens or is refused. Against a PostgreSQL
 * test server with and without TLS, each case either opens with a stated encryption state or is
 * refused with a reason that also says the password was not sent. Through Connections, it checks
 * that a certificate refusal is reported once within the poll rate, and that a test connection
 * sets the server type and a refused one clears it. SQL Server levels map to FreeTDS
 * connection-string endings, or to a refusal made before any open. A CA file name containing ";"
 * is refused the same way.
 */
#include "ManualClock.h"
#include "PgTestDatabase.h"
#include "ScriptedPrompt.h"
#include "db/ConnectionSecurity.h"
#include "db/Connections.h"
#include "log/DiagnosticLogs.h"
#include "log/EventBox.h"
#include "settings/Settings.h"

#include <QtTest>

using namespace tqc;

namespace {

// Every refused open in postgresLevels must also contain this phrase, so each refusal row checks
// that the password was held back.
const QString PasswordKept = "the password was not sent";

// The test server's TLS set-up as scripts/pgtest exports it: a certificate for TQC_PG_TLS_NAME
// signed by TQC_PG_CA_FILE, an unrelated CA, and a server without TLS at TQC_PG_PLAIN_HOST.
QString pgEnv(const char* name) {
    // An unset variable ends the whole run here, rather than letting a row go on with an empty
    // host or CA path and fail with a misleading refusal.
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        qFatal("%s is not set: start the test server with scripts/pgtest", name);
    return value;
}

QString withPort(const QString& host) {
    // The port is read without the pgEnv check; host "db" with TQC_PG_PORT 5433 gives "db:5433".
    return host + u':' + qEnvironmentVariable("TQC_PG_PORT");
}

// The test server's own "postgres" database (on either cluster), as the target at a level.
Settings postgresTarget(const QString& host, int level, const QString& caFile) {
    Settings settings;
    settings.connections.dbConnOption = 1;
    settings.connections.dbServerKind = "POSTGRESQL";
    settings.connections.dbServer = withPort(host);
    settings.connections.dbDatabase = "postgres";
    settings.connections.dbTargetUserID = qEnvironmentVariable("TQC_PG_USER");
    settings.connections.dbTargetPassword.clear();
    // The rows show what the levels do: 0 leaves a plain server as it is, 1 requires encryption
    // without verifying the certificate, and 2 also checks the CA and the host name.
    settings.connections.dbEncrypt = qint16(level);
    // At level 2 an empty value means the system's certificate store, as the "system's store" row
    // shows.
    settings.connections.dbCaFile = caFile;
    return settings;
}

} // namespace

// Each slot with a _data partner runs once per row that partner adds, and QtTest pairs the two by
// name.
class TestEncryption : public QObject {
    Q_OBJECT
private slots:
    void postgresLevels_data();
    void postgresLevels();
    void refusalIsToldOnceAndTheTestShowsEncryption();
    void sqlServerLevels_data();
    void sqlServerLevels();
    void caFileThatQtWouldSplitIsRefused();
};

void TestEncryption::postgresLevels_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("words"); // in the encryption state, or in the refusal
    // With no server configured the table gets no rows, so pgEnv is never reached and
    // postgresLevels skips through TQC_REQUIRE_PG instead of aborting the run.
    if (!PgTestDatabase::configured())
        return;
    const QString name = pgEnv("TQC_PG_TLS_NAME");
    const QString ca = pgEnv("TQC_PG_CA_FILE");
    const QString plain = pgEnv("TQC_PG_PLAIN_HOST");
    // The certificate is issued for TQC_PG_TLS_NAME, not this address, so level 1 still connects
    // here but level 2 refuses the name.
    const QString host = qEnvironmentVariable("TQC_PG_HOST");
    // Level 1 takes TLS without checking the certificate, so the plain host address and no CA file
    // are enough.
    QTest::newRow("1 connects over TLS")
        << 1 << host << "" << true << "encrypted (TLSv1.3), certificate not verified";
    QTest::newRow("2 with the right CA and name")
        << 2 << name << ca << true << "encrypted (TLSv1.3), certificate verified";
    // The expected refusal quotes the CA file that was tried, so the text tells which file failed
    // to vouch for the server.
    QTest::newRow("2 refuses a wrong CA")
        << 2 << name << pgEnv("TQC_PG_OTHER_CA_FILE") << false
        << "Refused: the server's certificate is not trusted (not signed by a CA in \"" +
               pgEnv("TQC_PG_OTHER_CA_FILE") + "\")";
    QTest::newRow("2 with a CA file that is not there")
        << 2 << name << "/nonexistent/ca.pem" << false
        << "Refused: the CA file \"/nonexistent/ca.pem\" named by dbCaFile cannot be read (No "
           "such file or directory)";
    QTest::newRow("2 refuses a wrong host name")
        << 2 << host << ca << false
        << "Refused: the server's certificate does not match the host name \"" + host + "\"";
    QTest::newRow("2 refuses the system's store for a private CA")
        << 2 << name << "" << false
        << "Refused: the server's certificate is not trusted (not signed by a CA in the system's "
           "store)";
    // Level 1 requires encryption, so a server without TLS is refused instead of being used
    // unencrypted.
    QTest::newRow("1 refuses a server without TLS")
        << 1 << plain << "" << false
        << "Refused: the server offers no encryption, which dbEncrypt requires";
    QTest::newRow("0 leaves a server without TLS as it was")
        << 0 << plain << "" << true << "not encrypted";
}

void TestEncryption::postgresLevels() {
    TQC_REQUIRE_PG();
    QFETCH(int, level);
    QFETCH(QString, host);
    QFETCH(QString, caFile);
    QFETCH(bool, opens);
    QFETCH(QString, words);
    const ConnectionParameters spec = targetSpec(postgresTarget(host, level, caFile));
    Database db;
    QCOMPARE(db.open(spec), opens);
    if (opens) {
        // Only the row's words are compared as a prefix, so any text describeEncryption adds after
        // them does not matter.
        QCOMPARE(describeEncryption(db, spec.encryption).left(words.size()), words);
        return;
    }
    const QString refusal = db.firstErrorText();
    // The refusal must start with the row's reason and carry PasswordKept somewhere in it.
    QVERIFY2(refusal.startsWith(words), qPrintable(refusal));
    QVERIFY2(refusal.contains(PasswordKept), qPrintable(refusal));
}

// A target refused for its certificate is told once with the reason in words, then kept quiet
// within the poll rate; the options dialog's test shows how an accepted connection travels.
void TestEncryption::refusalIsToldOnceAndTheTestShowsEncryption() {
    TQC_REQUIRE_PG();
    Settings settings =
        postgresTarget(qEnvironmentVariable("TQC_PG_HOST"), 2, pgEnv("TQC_PG_CA_FILE"));
    // The clock moves 10000 between the two checks below; the test expects that second check to
    // fall within the quiet period that follows from PollRate 30, so only one event is written.
    settings.collection.PollRate = 30;
    EventBox events;
    DiagnosticLogs logs;
    ScriptedPrompt prompt;
    ManualClock clock;
    // Connections takes its collaborators by reference, so the test can read the events and
    // prompts and drive time through the clock.
    Connections connections{settings, events, logs, prompt, clock};
    QStringList told;
    QObject::connect(&events, &EventBox::eventWritten,
                     [&told](const QString& text) { told << text; });

    // The target is TQC_PG_HOST at level 2, but the certificate names TQC_PG_TLS_NAME, so the
    // connection is refused on the host name.
    connections.connectTarget();
    connections.CheckConnectionsTarget();
    clock.advance(10000);
    connections.CheckConnectionsTarget();
    QCOMPARE(told.size(), 1);
    // The event text is TargetErrorPrefix, then CRLF, then the refusal in words.
    QVERIFY2(told.first().startsWith(TargetErrorPrefix + "\r\nRefused: the server's certificate "
                                                         "does not match the host name"),
             qPrintable(told.first()));
    QVERIFY(!connections.targetConnected());

    PgTestDatabase pg;
    QVERIFY2(pg.isReady(), qPrintable(pg.error()));
    Database setup;
    QVERIFY(setup.open(pg.spec()));
    QVERIFY(setup.exec("CREATE TABLE xcftSystem (ynLogStartup smallint)"));
    // Switching to the name on the certificate lets the level-2 check pass for the test connection
    // below.
    settings.connections.dbServer = withPort(pgEnv("TQC_PG_TLS_NAME"));
    QVERIFY(connections.tryTargetConnection(1, pg.name(), settings.connections.dbServer));
    QCOMPARE(connections.serverType(), "PostgreSQL: encrypted (TLSv1.3), certificate verified");
    // A successful test shows the encryption through serverType and asks the prompt to show
    // nothing.
    QVERIFY(prompt.informed.isEmpty());

    // A refused test shows why and takes the earlier status away.
    QVERIFY(!connections.tryTargetConnection(1, pg.name(),
                                             withPort(qEnvironmentVariable("TQC_PG_HOST"))));
    // The refused test clears the status the earlier success set and informs the prompt exactly
    // once.
    QCOMPARE(connections.serverType(), "");
    QCOMPARE(prompt.informed.size(), 1);
    QVERIFY2(prompt.informed.first().contains("Refused: the server's certificate does not match"),
             qPrintable(prompt.informed.first()));
}

void TestEncryption::sqlServerLevels_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("ending"); // of the connection string
    QTest::addColumn<QString>("refusal");
    // Level 0 adds nothing beyond the TDS version and client charset.
    QTest::newRow("0 as the driver chooses") << 0 << "FreeTDS"
                                             << ";TDS_Version=7.4;ClientCharset=UTF-8"
                                             << "";
    QTest::newRow("1 requires encryption")
        << 1 << "FreeTDS"
        << ";TDS_Version=7.4;ClientCharset=UTF-8;Encryption=require"
        << "";
    // Level 2 gets no Encryption key, because FreeTDS's string cannot carry a CA file or host-name
    // check; the refusal is set instead.
    QTest::newRow("2 cannot be met by FreeTDS")
        << 2 << "FreeTDS"
        << ";TDS_Version=7.4;ClientCharset=UTF-8"
        << "dbEncrypt=2 cannot be met with FreeTDS: its ODBC connection string takes no CA file "
           "or host-name check (set \"ca file\" in freetds.conf and use dbEncrypt=1)";
    // The string is still built for another driver, but any level above 0 there is refused; only
    // its ending is checked.
    QTest::newRow("1 on another driver") << 1 << "ODBC Driver 18 for SQL Server"
                                         << "PWD=lanterns47"
                                         << "dbEncrypt is only supported with the FreeTDS ODBC "
                                            "driver";
}

// What FreeTDS cannot give is refused before the driver is even asked, so no login goes out.
void TestEncryption::sqlServerLevels() {
    QFETCH(int, level);
    QFETCH(QString, driver);
    QFETCH(QString, ending);
    QFETCH(QString, refusal);
    Settings settings;
    settings.connections.dbConnOption = 1;
    settings.connections.dbServer = "qc-srv";
    settings.connections.dbDatabase = "QC";
    settings.connections.dbOdbcDriver = driver;
    settings.connections.dbEncrypt = qint16(level);
    const ConnectionParameters spec = targetSpec(settings);
    // Only the ending is compared, since the start of the string holds the driver, server and
    // database.
    QVERIFY2(spec.databaseName.endsWith(ending), qPrintable(spec.databaseName));
    QCOMPARE(spec.refusal, refusal);
    // Rows without a refusal stop here, because opening them would need a SQL Server.
    if (refusal.isEmpty())
        return;
    Database db;
    QVERIFY(!db.open(spec));
    QCOMPARE(db.firstErrorText(), refusal);
}

void TestEncryption::caFileThatQtWouldSplitIsRefused() {
    const ConnectionParameters spec =
        targetSpec(postgresTarget("qc.lab", 2, "/etc/tqc/ca;evil.crt"));
    QCOMPARE(spec.refusal, "The CA file name may not contain \";\": /etc/tqc/ca;evil.crt");
    Database db;
    QVERIFY(!db.open(spec));
    QCOMPARE(db.firstErrorText(), spec.refusal);
}

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestEncryption)
#include "tst_encryption.moc"
