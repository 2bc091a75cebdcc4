/*
 * Tests the connection layer in three areas. The first is how settings become connection specs for
 * a SQLite file, SQL Server through FreeTDS and PostgreSQL. The second is how the periodic
 * connection check labels, reopens and reports a target and a source. The third is how the server
 * date and the system settings are read. Most check tests build a Rig, whose Connections object
 * shares its settings, event box, diagnostic logs, scripted prompt and manual clock with the test.
 * A test can therefore change settings or advance the clock, then read back the labels, event
 * texts, reconnect count and message-log rows that the checks produced.
 */
#include "LoopbackPort.h"
#include "ManualClock.h"
#include "PgTestDatabase.h"
#include "ScriptedPrompt.h"
#include "SqliteTestFile.h"
#include "db/Connections.h"
#include "db/ServerTime.h"
#include "log/DiagnosticLogs.h"
#include "log/EventBox.h"
#include "settings/Settings.h"

#include <QtTest>

#include <memory>

using namespace tqc;

namespace {

// These two statements create and fill the system table that the target check queries. PostgreSQL
// tests split them at the semicolon with section(): some run only the CREATE, others run both.
const QString SystemTable = "CREATE TABLE xcftSystem (ynLogStartup smallint, intSyncTol smallint);"
                            "INSERT INTO xcftSystem VALUES (1, 30)";
const QString NotOpen = "The connection is not open";
// Failure events begin with the side's prefix, and the CRLF separates it from the error text;
// summaries and recovery texts do not use this prefix.
const QString TargetPrefix = "Stavemark Connection Error: \r\n";
const QString SourcePrefix = "Source db Connection Error: \r\n";

// The program-wide connections over a target and a source SQLite file, with every event text
// and reconnect request recorded.
struct Rig {
    // Neither file exists until a test calls create(), so a bare Rig has both databases missing.
    SqliteTestFile target{"target.db"};
    SqliteTestFile source{"source.db"};
    Settings settings;
    EventBox events;
    DiagnosticLogs logs;
    ScriptedPrompt prompt;
    ManualClock clock; // 09:30
    // Declared after every object it takes by reference, so those objects are built before it and
    // destroyed after it.
    Connections connections{settings, events, logs, prompt, clock};
    QStringList eventTexts;
    int reconnects = 0;

    // Option 0 selects the SQLite file on both sides. Logging is enabled so that failures add
    // message-log rows the tests can count.
    Rig() {
        settings.connections.dbConnOption = 0;
        settings.connections.dbAdvFile = target.path();
        settings.connections.dbSourceConnOption = 0;
        settings.connections.dbSourceFile = source.path();
        logs.setEnabled(true);
        // Keeps every eventWritten text in order, so a test can compare the whole sequence of
        // reports rather than one text.
        QObject::connect(&events, &EventBox::eventWritten,
                         [this](const QString& text) { eventTexts << text; });
        QObject::connect(&connections, &Connections::reconnectRequested, [this] { ++reconnects; });
    }
    // The description produced when a SQLite file is missing; tests use it to build the expected
    // event and message texts.
    QString notFound(const SqliteTestFile& file) const {
        return "Database file not found: " + file.path();
    }
};

} // namespace

class TestConnections : public QObject {
    Q_OBJECT
private slots:
    void sqlServerConnectionStrings_data();
    void sqlServerConnectionStrings();
    void sqlServerForms_data();
    void sqlServerForms();
    void integratedLoginThroughFreeTdsNamesKerberos_data();
    void integratedLoginThroughFreeTdsNamesKerberos();
    void postgresSpecs_data();
    void postgresSpecs();
    void bothOpenAreConnected();
    void targetFoundClosedIsReopenedInTheSameCheck();
    void sourceFoundClosedStaysOfflineForThisCheck();
    void targetThatCannotReopenIsTriedTwiceAndRecoversLater();
    void targetProbeFailureReopens();
    void targetStillDownIsSummarisedOnceAMinute();
    void openFailuresReportAsDescribed();
    void testTargetConnection_data();
    void testTargetConnection();
    void testSourceConnection();
    void serverDateAndSystemSettings_data();
    void serverDateAndSystemSettings();
    void systemSettingsKeepValuesThatCannotBeRead_data();
    void systemSettingsKeepValuesThatCannotBeRead();
    void serverDateFailureIsTheZeroDateAndLogged();
};

// Each row picks a side and an option. Option 1 builds a FreeTDS ODBC string, while options 0 and
// 2 give the SQLite file path. For the source, the SAM word decides the login keys. The target's
// UID comes from the default Settings, since the test sets no target user.
void TestConnections::sqlServerConnectionStrings_data() {
    QTest::addColumn<QString>("side");
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("sam");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("connection"); // Qt driver's database name
    const QString target = "DRIVER={FreeTDS};SERVER=qc-srv\\SQL1;DATABASE=QC Main";
    const QString source = "DRIVER={FreeTDS};SERVER=lab-pc;DATABASE=Sodim";
    const QString tds = ";TDS_Version=7.4;ClientCharset=UTF-8";
    // The target does not look at SAM: even SSPI gives UID and PWD.
    QTest::newRow("target") << "target" << 1 << "SSPI"
                            << "lanterns47"
                            << "QODBC" << target + ";UID=Tarn_DC;PWD=lanterns47" + tds;
    // A value containing ; or } is wrapped in braces and each } is doubled, so p;w}d becomes
    // {p;w}}d}.
    QTest::newRow("target password with ; and }")
        << "target" << 1 << ""
        << "p;w}d"
        << "QODBC" << target + ";UID=Tarn_DC;PWD={p;w}}d}" + tds;
    QTest::newRow("target option 0") << "target" << 0 << ""
                                     << "x"
                                     << "QSQLITE"
                                     << "/data/qc.db";
    QTest::newRow("target option 2") << "target" << 2 << ""
                                     << "x"
                                     << "QSQLITE"
                                     << "/data/qc.db";
    // SAM is matched without regard to case: SSA and ssa give the same user login.
    QTest::newRow("source SSA") << "source" << 1 << "SSA"
                                << "pw"
                                << "QODBC" << source + ";UID=lab;PWD=pw" + tds;
    QTest::newRow("source ssa") << "source" << 1 << "ssa"
                                << "pw"
                                << "QODBC" << source + ";UID=lab;PWD=pw" + tds;
    // True and sspi both give Trusted_Connection=yes instead of UID and PWD.
    QTest::newRow("source True") << "source" << 1 << "True"
                                 << "pw"
                                 << "QODBC" << source + ";Trusted_Connection=yes" + tds;
    QTest::newRow("source sspi") << "source" << 1 << "sspi"
                                 << "pw"
                                 << "QODBC" << source + ";Trusted_Connection=yes" + tds;
    // A SAM word that is neither form, or an empty one, adds no login keys at all; only the TDS
    // options follow the database.
    QTest::newRow("source other word") << "source" << 1 << "Windows"
                                       << "pw"
                                       << "QODBC" << source + tds;
    QTest::newRow("source empty SAM") << "source" << 1 << ""
                                      << "pw"
                                      << "QODBC" << source + tds;
    QTest::newRow("source password with ; and }")
        << "source" << 1 << "SSA"
        << "a}b;c"
        << "QODBC" << source + ";UID=lab;PWD={a}}b;c}" + tds;
    // With option 0 the source is a plain file: SAM is ignored, and user and password stay empty,
    // as the last check of the test requires.
    QTest::newRow("sqlite source ignores SAM") << "source" << 0 << "SSA"
                                               << "pw"
                                               << "QSQLITE"
                                               << "/data/source.db";
}

// Both sides read the same option and password, so one row configures either side; only the side
// column chooses which spec builder runs.
void TestConnections::sqlServerConnectionStrings() {
    QFETCH(QString, side);
    QFETCH(int, option);
    QFETCH(QString, sam);
    QFETCH(QString, password);
    QFETCH(QString, driver);
    QFETCH(QString, connection);
    Settings settings;
    settings.connections.dbConnOption = qint16(option);
    settings.connections.dbServer = "qc-srv\\SQL1";
    settings.connections.dbDatabase = "QC Main";
    settings.connections.dbAdvFile = "/data/qc.db";
    settings.connections.dbTargetPassword = password;
    settings.connections.dbSourceConnOption = qint16(option);
    settings.connections.dbSourceServer = "lab-pc";
    settings.connections.dbSourceDatabase = "Sodim";
    settings.connections.dbSourceFile = "/data/source.db";
    settings.connections.dbSourceSAM = sam;
    settings.connections.dbSourceUserID = "lab";
    settings.connections.dbSourceUserPassword = password;

    const ConnectionParameters spec =
        side == "target" ? targetSpec(settings) : sourceSpec(settings);
    QCOMPARE(spec.driver, driver);
    QCOMPARE(spec.databaseName, connection);
    if (driver == "QSQLITE")
        QVERIFY(spec.user.isEmpty() && spec.password.isEmpty());
}

// The expected server is the text between SERVER= and the next semicolon. " qc-srv:1533 " is
// trimmed and becomes {qc-srv,1533}. "[fd00::5]:1533" loses its brackets and becomes
// {fd00::5,1533}. A bare IPv6 address keeps its colons as a host. A name after the colon, and a
// port above 65535, are refused.
void TestConnections::sqlServerForms_data() {
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("server"); // as the connection string carries it; empty: refused
    QTest::newRow("host") << "qc-srv"
                          << "qc-srv";
    QTest::newRow("host\\instance") << "qc-srv\\SQL1"
                                    << "qc-srv\\SQL1";
    QTest::newRow("host,port") << "qc-srv,1533"
                               << "{qc-srv,1533}";
    QTest::newRow("host:port") << " qc-srv:1533 "
                               << "{qc-srv,1533}";
    QTest::newRow("[address]:port") << "[fd00::5]:1533"
                                    << "{fd00::5,1533}";
    QTest::newRow("bare IPv6 address") << "fd00::5"
                                       << "fd00::5";
    QTest::newRow("host:name") << "qc-srv:SQL1"
                               << "";
    QTest::newRow("host:port too high") << "qc-srv:70000"
                                        << "";
}

// FreeTDS takes "host,port" and "host\instance"; "host:port" would be looked up as a host name.
void TestConnections::sqlServerForms() {
    QFETCH(QString, written);
    QFETCH(QString, server);
    Settings settings;
    settings.connections.dbConnOption = 1;
    settings.connections.dbServer = written;
    settings.connections.dbDatabase = "QC";

    const ConnectionParameters spec = targetSpec(settings);
    // The refusal travels inside the spec: opening that spec fails, and the error description is
    // exactly the refusal text.
    if (server.isEmpty()) {
        QVERIFY2(spec.refusal.contains("write host, host,port or host\\instance"),
                 qPrintable(spec.refusal));
        Database db;
        QVERIFY(!db.open(spec));
        QCOMPARE(db.lastError().description, spec.refusal);
    } else {
        QVERIFY2(spec.refusal.isEmpty(), qPrintable(spec.refusal));
        // The ';' on both sides makes this match the whole server value rather than a prefix of
        // it.
        QVERIFY2(spec.databaseName.contains(";SERVER=" + server + ";"),
                 qPrintable(spec.databaseName));
    }
}

// cacheFile decides whether KRB5CCNAME names an existing file. The expected text names the cause,
// either no cache or the FILE: cache. The SSA row checks that a user-and-password login gets no
// Kerberos advice.
void TestConnections::integratedLoginThroughFreeTdsNamesKerberos_data() {
    QTest::addColumn<QString>("sam");
    QTest::addColumn<bool>("cacheFile"); // KRB5CCNAME names a file that exists
    QTest::addColumn<QString>("said");   // in the failed open's text; empty: no Kerberos words
    QTest::newRow("SSPI without a ticket cache") << "SSPI" << false << "no ticket cache was found";
    QTest::newRow("True with a ticket cache") << "True" << true << "the ticket cache is FILE:";
    QTest::newRow("user and password") << "SSA" << true << "";
}

// The service has no Kerberos ticket unless the site gives it one: a failed integrated login
// says so instead of leaving the driver's bare words.
void TestConnections::integratedLoginThroughFreeTdsNamesKerberos() {
    QFETCH(QString, sam);
    QFETCH(bool, cacheFile);
    QFETCH(QString, said);
    // A write-only open creates the empty file, which is enough for the cache to exist.
    QTemporaryDir folder;
    const QString cache = folder.filePath("krb5cc_test");
    if (cacheFile) {
        QFile file(cache);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The previous value is saved so it can be restored straight after the open, before any
    // QVERIFY can leave the test with the variable changed.
    const QByteArray before = qgetenv("KRB5CCNAME");
    qputenv("KRB5CCNAME", ("FILE:" + cache).toUtf8());
    // The source points at a closed loopback port, so the open has to fail; the two-second login
    // timeout bounds how long that takes.
    const LoopbackPort closed(LoopbackPort::Closed);
    Settings settings;
    settings.connections.dbSourceConnOption = 1;
    settings.connections.dbSourceServer = QString("127.0.0.1,%1").arg(closed.port());
    settings.connections.dbSourceDatabase = "Sodim";
    settings.connections.dbSourceSAM = sam;
    settings.connections.dbSourceUserID = "lab";
    settings.connections.dbLoginTimeout = 2;

    const ConnectionParameters spec = sourceSpec(settings);
    Database db;
    const bool opened = db.open(spec);
    // isNull tells an unset variable apart from one set to empty, so the environment is left as it
    // was found.
    if (before.isNull())
        qunsetenv("KRB5CCNAME");
    else
        qputenv("KRB5CCNAME", before);

    QVERIFY(!opened);
    const QString text = db.lastError().description;
    if (said.isEmpty()) {
        QVERIFY2(!text.contains("Kerberos"), qPrintable(text));
    } else {
        QVERIFY2(text.contains("an integrated login through FreeTDS is a Kerberos login") &&
                     text.contains("keytab") && text.contains(said),
                 qPrintable(text));
    }
}

// The server text is split into host and port. A bracketed IPv6 address loses its brackets, and a
// missing port gives -1. An integrated SAM leaves user and password empty, while SSA takes the
// source's user and password. The target's user and password come from the default Settings.
void TestConnections::postgresSpecs_data() {
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("sam");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("target with port") << "target"
                                      << "qc.lab:5433"
                                      << ""
                                      << "qc.lab" << 5433 << "Tarn_DC"
                                      << "lanterns47";
    QTest::newRow("target ipv6") << "target"
                                 << "[::1]:6000"
                                 << ""
                                 << "::1" << 6000 << "Tarn_DC"
                                 << "lanterns47";
    QTest::newRow("source SSA") << "source"
                                << "lab-pc"
                                << "ssa"
                                << "lab-pc" << -1 << "lab"
                                << "pw";
    QTest::newRow("source integrated") << "source"
                                       << "lab-pc"
                                       << "SSPI"
                                       << "lab-pc" << -1 << ""
                                       << "";
}

void TestConnections::postgresSpecs() {
    QFETCH(QString, side);
    QFETCH(QString, server);
    QFETCH(QString, sam);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, password);
    Settings settings;
    // Both sides are set to PostgreSQL. The expected host, port and database show that the spec is
    // built from the option, database and server passed in.
    settings.connections.dbServerKind = settings.connections.dbSourceServerKind = "postgresql";
    settings.connections.dbSourceSAM = sam;
    settings.connections.dbSourceUserID = "lab";
    settings.connections.dbSourceUserPassword = "pw";
    const ConnectionParameters spec = side == "target" ? targetSpec(settings, 1, "qc", server)
                                                       : sourceSpec(settings, 1, "qc", server);
    QCOMPARE(spec.driver, QString("QPSQL"));
    QCOMPARE(spec.host, host);
    QCOMPARE(spec.port, port);
    QCOMPARE(spec.databaseName, QString("qc"));
    QCOMPARE(spec.user, user);
    QCOMPARE(spec.password, password);
}

// Both connections are opened before the check, so it finds nothing to repair: both labels read
// CONNECTED, and there is no reconnect request and no event.
void TestConnections::bothOpenAreConnected() {
    Rig rig;
    QVERIFY(rig.target.create(SystemTable));
    QVERIFY(rig.source.create("CREATE TABLE samples (id integer)"));
    rig.connections.OpenSource();
    rig.connections.connectTarget();
    rig.connections.CheckConnections();
    QCOMPARE(rig.connections.sourceLabel(), (ConnectionLabel{"CONNECTED", 192, 255, 192}));
    QCOMPARE(rig.connections.targetLabel(), (ConnectionLabel{"CONNECTED", 192, 255, 192}));
    QVERIFY(rig.connections.sourceConnected());
    QVERIFY(rig.connections.targetConnected());
    QVERIFY(rig.connections.connectionsOk());
    QCOMPARE(rig.reconnects, 0);
    QVERIFY(rig.eventTexts.isEmpty());
}

// The target was never opened. The check reports it not open, reopens it at once and reports it
// back after one failed attempt. The label stays OFFLINE for this check and turns CONNECTED on the
// next one, although targetConnected() is already true.
void TestConnections::targetFoundClosedIsReopenedInTheSameCheck() {
    Rig rig;
    QVERIFY(rig.target.create(SystemTable));
    QVERIFY(rig.source.create("CREATE TABLE samples (id integer)"));
    rig.connections.OpenSource();
    rig.connections.CheckConnections();
    QCOMPARE(rig.connections.targetLabel(), (ConnectionLabel{"OFFLINE", 255, 192, 192}));
    QVERIFY(rig.connections.targetConnected());
    QVERIFY(rig.connections.connectionsOk());
    QCOMPARE(rig.eventTexts, (QStringList{TargetPrefix + NotOpen,
                                          "Stavemark connection is back after 1 failed attempt "
                                          "since 09:30"}));

    rig.connections.CheckConnections();
    QCOMPARE(rig.connections.targetLabel().text, QString("CONNECTED"));
}

// A closed source is reopened but still counts as down for this check, unlike the target: there is
// one reconnect request and one event. The next check finds it open and reports it back.
void TestConnections::sourceFoundClosedStaysOfflineForThisCheck() {
    Rig rig;
    QVERIFY(rig.target.create(SystemTable));
    QVERIFY(rig.source.create("CREATE TABLE samples (id integer)"));
    rig.connections.connectTarget();
    rig.connections.CheckConnections();
    QCOMPARE(rig.connections.sourceLabel(), (ConnectionLabel{"OFFLINE", 255, 192, 192}));
    QVERIFY(!rig.connections.sourceConnected());
    QVERIFY(rig.connections.targetConnected());
    QVERIFY(!rig.connections.connectionsOk());
    QCOMPARE(rig.reconnects, 1);
    QCOMPARE(rig.eventTexts, QStringList{SourcePrefix + NotOpen});
    QVERIFY(rig.connections.sourceConnection().isOpen()); // reopened for the next check

    rig.connections.CheckConnections();
    QCOMPARE(rig.connections.sourceLabel().text, QString("CONNECTED"));
    QVERIFY(rig.connections.connectionsOk());
    // A source that recovers raises no further reconnect request, so the count stays at 1.
    QCOMPARE(rig.reconnects, 1);
    QCOMPARE(rig.eventTexts.last(),
             QString("Source db connection is back after 1 failed attempt since 09:30"));
}

// With no target file, connectTarget fails both before and after the probe. Even so, only one
// event and one message-log row result, logged under frmMain at step 3 of the target check.
void TestConnections::targetThatCannotReopenIsTriedTwiceAndRecoversLater() {
    Rig rig;
    QVERIFY(rig.source.create("CREATE TABLE samples (id integer)"));
    rig.connections.OpenSource();

    rig.connections.CheckConnections();
    // One line: the check's step, the error's number and in plain words why, although
    // connectTarget was tried before the probe and after it.
    QCOMPARE(rig.eventTexts, QStringList{TargetPrefix + "3  1 - " + rig.notFound(rig.target)});
    QCOMPARE(rig.connections.targetLabel().text, QString("OFFLINE"));
    QVERIFY(!rig.connections.targetConnected());
    QVERIFY(!rig.connections.connectionsOk());
    QCOMPARE(rig.reconnects, 1);
    QCOMPARE(rig.logs.messageLog().size(), 1);
    const MessageRow& row = rig.logs.messageLog().rows().first();
    QCOMPARE(row.form + "/" + row.procedure, QString("frmMain/CheckConnectionsTarget"));
    QCOMPARE(row.line, qint16(3));

    QVERIFY(rig.target.create(SystemTable)); // the file is back
    rig.connections.CheckConnections();
    // Recovery shows in targetConnected() on the next check, but the label turns CONNECTED only on
    // the check after that, just as for a target found closed.
    QVERIFY(rig.connections.targetConnected());
    QVERIFY(rig.connections.connectionsOk());
    rig.connections.CheckConnections();
    QCOMPARE(rig.connections.targetLabel().text, QString("CONNECTED"));
}

// The target file lacks xcftSystem, so it opens but the check query fails. The target is reported
// down with the query's own error, and the connection is left open for the next check.
void TestConnections::targetProbeFailureReopens() {
    Rig rig;
    QVERIFY(rig.target.create("CREATE TABLE other (id integer)"));
    QVERIFY(rig.source.create("CREATE TABLE samples (id integer)"));
    rig.connections.OpenSource();
    rig.connections.connectTarget();
    rig.connections.CheckConnections();
    QVERIFY(!rig.connections.targetConnected());
    QCOMPARE(rig.connections.targetLabel().text, QString("OFFLINE"));
    QCOMPARE(rig.events.text(),
             TargetPrefix + "3  1 - The check query failed: no such table: xcftSystem");
    QVERIFY(rig.connections.targetConnection().isOpen());
}

// A target that stays down is told when it fails, then summarised once a minute however often it
// is checked (at PollRate 1, every second), and told when it is back; the message log gets a row
// only with what was told.
void TestConnections::targetStillDownIsSummarisedOnceAMinute() {
    // There are 125 checks, one second apart. The first failure is told at once. The 61st failure
    // falls 60 s after the first and brings a summary, and the 121st brings another, each counting
    // all failures so far.
    Rig rig;
    QVERIFY(rig.source.create("CREATE TABLE samples (id integer)"));
    rig.settings.collection.PollRate = 1;
    rig.connections.OpenSource();
    // Each pass advances the manual clock by 1000 ms, which is one poll interval at PollRate 1.
    for (int second = 0; second < 125; ++second) {
        rig.connections.CheckConnections();
        rig.clock.advance(1000);
    }
    const QString missing = "3  1 - " + rig.notFound(rig.target);
    QCOMPARE(
        rig.eventTexts,
        (QStringList{
            TargetPrefix + missing,
            "Stavemark Connection Error: still failing, 61 times since 09:30\r\n" + missing,
            "Stavemark Connection Error: still failing, 121 times since 09:30\r\n" + missing}));
    // There are three rows, one for each text that was told; the silent checks in between log
    // nothing.
    QCOMPARE(rig.logs.messageLog().size(), 3);

    QVERIFY(rig.target.create(SystemTable)); // the file is back
    rig.connections.CheckConnections();
    QVERIFY(rig.connections.connectionsOk());
    // The total counts every failed check, all 125, not only those that were told.
    QCOMPARE(rig.eventTexts.last(),
             QString("Stavemark connection is back after 125 failed attempts since 09:30"));
}

// Both opens fail on missing files and carry their side's prefix. Only the source failure adds a
// message-log row, under basMod1/OpenSource. Neither open creates its file.
void TestConnections::openFailuresReportAsDescribed() {
    Rig rig;
    rig.connections.connectTarget();
    QCOMPARE(rig.events.text(), TargetPrefix + rig.notFound(rig.target));
    QCOMPARE(rig.logs.messageLog().size(), 0);

    rig.connections.OpenSource();
    QCOMPARE(rig.events.text(), SourcePrefix + rig.notFound(rig.source));
    QCOMPARE(rig.logs.messageLog().size(), 1);
    const MessageRow& row = rig.logs.messageLog().rows().first();
    QCOMPARE(row.form + "/" + row.procedure, QString("basMod1/OpenSource"));
    QCOMPARE(row.description, rig.notFound(rig.source));
    QVERIFY(!QFileInfo::exists(rig.target.path()));
    QVERIFY(!QFileInfo::exists(rig.source.path()));
}

// On failure, message is the start of the single prompt text: the error number, two spaces, then
// the reason. A missing-file row is matched only up to the path, because the path is a temporary
// one.
void TestConnections::testTargetConnection_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("ddl"); // empty: no database file
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("message"); // start of the prompt text
    QTest::newRow("sqlite") << "sqlite" << SystemTable << true << "";
    QTest::newRow("sqlite file missing") << "sqlite"
                                         << "" << false << "1  Database file not found: ";
    QTest::newRow("sqlite without xcftSystem")
        << "sqlite"
        << "CREATE TABLE t (v integer)" << false << "1  no such table: xcftSystem";
    QTest::newRow("postgresql") << "postgresql" << SystemTable << true << "";
}

void TestConnections::testTargetConnection() {
    QFETCH(QString, engine);
    QFETCH(QString, ddl);
    QFETCH(bool, result);
    QFETCH(QString, message);
    Rig rig;
    std::unique_ptr<PgTestDatabase> pg;
    qint16 option = 0;
    QString databaseOrFile = rig.target.path();
    QString server;
    // For PostgreSQL the row's ddl is not used. Only the CREATE part of SystemTable runs, so the
    // table has no rows, and the row still expects success.
    if (engine == "postgresql") {
        TQC_REQUIRE_PG();
        pg = std::make_unique<PgTestDatabase>();
        QVERIFY2(pg->isReady(), qPrintable(pg->error()));
        rig.settings = pg->targetSettings();
        Database db;
        QVERIFY(db.open(pg->spec()));
        QVERIFY(db.exec(SystemTable.section(';', 0, 0)));
        option = 1;
        databaseOrFile = pg->name();
        server = rig.settings.connections.dbServer;
    } else if (!ddl.isEmpty()) {
        QVERIFY(rig.target.create(ddl));
    }

    // Option 0 tries the SQLite file at the given path; option 1 tries the PostgreSQL database on
    // the server from its settings.
    QCOMPARE(rig.connections.tryTargetConnection(option, databaseOrFile, server), result);
    if (result) {
        QVERIFY(rig.prompt.informed.isEmpty());
        // serverType names SQLite with its version only on the SQLite rows.
        QCOMPARE(rig.connections.serverType().startsWith("SQLite 3."), engine == "sqlite");
    } else {
        QCOMPARE(rig.prompt.informed.size(), 1);
        QVERIFY2(rig.prompt.informed.first().startsWith(message),
                 qPrintable(rig.prompt.informed.first()));
    }
    // The trial leaves the target connection closed whether it succeeded or not.
    QVERIFY(!rig.connections.targetConnection().isOpen());
}

// trySourceConnection also runs the given query. A missing table therefore fails the trial with
// the error number and the driver's message in the prompt, and the connection is closed
// afterwards.
void TestConnections::testSourceConnection() {
    Rig rig;
    QVERIFY(rig.source.create("CREATE TABLE Samples (id integer)"));
    const QString file = rig.source.path();
    QVERIFY(rig.connections.trySourceConnection(0, file, "", "SELECT id FROM Samples"));
    QVERIFY(!rig.connections.trySourceConnection(0, file, "", "SELECT id FROM Results"));
    QCOMPARE(rig.prompt.informed, QStringList{"1  no such table: Results"});
    QVERIFY(!rig.connections.sourceConnection().isOpen());
}

void TestConnections::serverDateAndSystemSettings_data() {
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgresql") << "postgresql";
}

// Both engines read the same one-row system table. On PostgreSQL both statements of SystemTable
// run, so the row holding 1 and 30 exists.
void TestConnections::serverDateAndSystemSettings() {
    QFETCH(QString, engine);
    SqliteTestFile file;
    std::unique_ptr<PgTestDatabase> pg;
    Database db;
    if (engine == "sqlite") {
        QVERIFY(file.create(SystemTable));
        QVERIFY(db.open(file.spec()));
    } else {
        TQC_REQUIRE_PG();
        pg = std::make_unique<PgTestDatabase>();
        QVERIFY2(pg->isReady(), qPrintable(pg->error()));
        QVERIFY(db.open(pg->spec()));
        QVERIFY(db.exec(SystemTable.section(';', 0, 0)));
        QVERIFY(db.exec(SystemTable.section(';', 1, 1)));
    }
    DiagnosticLogs logs;
    logs.setEnabled(true);
    SystemSettings system;
    GetSystemSettings(db, logs, system);
    // The flag 1 is read as true and the tolerance 30 as 30, and nothing is logged.
    QCOMPARE(system.LogStartupEvents, true);
    QCOMPARE(system.SyncTolerance, qint16(30));

    // The server date comes back valid and whole to the second, with no milliseconds.
    const QDateTime serverDate = GetServerDate(db, logs);
    QVERIFY(serverDate.isValid());
    QCOMPARE(serverDate.time().msec(), 0);
    QCOMPARE(logs.messageLog().size(), 0);
}

// SystemSettings starts as true and 5, so each row shows which fields changed. With no table or no
// row, both keep their values. 40000 does not fit a 16-bit tolerance, so the tolerance stays 5
// while the flag 0 is still read as false. A NULL flag keeps true while the tolerance 0 is read.
void TestConnections::systemSettingsKeepValuesThatCannotBeRead_data() {
    QTest::addColumn<QString>("ddl");
    QTest::addColumn<bool>("logStartup");
    QTest::addColumn<int>("tolerance");
    const QString table = "CREATE TABLE xcftSystem (ynLogStartup integer, intSyncTol integer);";
    QTest::newRow("no table") << "CREATE TABLE t (v integer)" << true << 5;
    QTest::newRow("no row") << table << true << 5;
    QTest::newRow("tolerance beyond 16 bits")
        << table + "INSERT INTO xcftSystem VALUES (0, 40000)" << false << 5;
    QTest::newRow("empty flag") << table + "INSERT INTO xcftSystem VALUES (NULL, 0)" << true << 0;
}

void TestConnections::systemSettingsKeepValuesThatCannotBeRead() {
    QFETCH(QString, ddl);
    QFETCH(bool, logStartup);
    QFETCH(int, tolerance);
    SqliteTestFile file;
    QVERIFY(file.create(ddl));
    Database db;
    QVERIFY(db.open(file.spec()));
    DiagnosticLogs logs;
    logs.setEnabled(true);
    SystemSettings system{true, 5};
    GetSystemSettings(db, logs, system);
    QCOMPARE(system.LogStartupEvents, logStartup);
    QCOMPARE(system.SyncTolerance, qint16(tolerance));
    // Each of these cases logs exactly one row, under Module/GetSystemSettings, even when one of
    // the fields was read.
    QCOMPARE(logs.messageLog().size(), 1);
    const MessageRow& row = logs.messageLog().rows().first();
    QCOMPARE(row.form + "/" + row.procedure, QString("Module/GetSystemSettings"));
}

void TestConnections::serverDateFailureIsTheZeroDateAndLogged() {
    Database closed;
    DiagnosticLogs logs;
    logs.setEnabled(true);
    // A Database that was never opened cannot be queried, so GetServerDate returns this fixed date
    // and logs the not-open description.
    QCOMPARE(GetServerDate(closed, logs), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    QCOMPARE(logs.messageLog().size(), 1);
    const MessageRow& row = logs.messageLog().rows().first();
    QCOMPARE(row.form + "/" + row.procedure, QString("Module/GetServerDate"));
    QCOMPARE(row.description, NotOpen);
}

QTEST_GUILESS_MAIN(TestConnections)
#include "tst_connections.moc"
