/*
 * Tests the site check, which runs the relay's statements against a target and a source and
 * reports each as an `ok`, `WARNING` or `FAILED` line, ending with a summary line. The check is
 * tested both by calling runSiteCheck with a collector for its lines and by running the admin
 * tool's `check` and `sql` commands. Each test sets up the fixtures and often damages the target
 * by dropping an index or table or adding a trigger that strips characters. It then runs the check
 * and compares the pass result, particular report lines, and that rowsLeft finds the written
 * tables empty. sqlServerOptionsDecoded tests the options decoder on its own.
 */
#include "PgTestDatabase.h"
#include "ScriptedPrompt.h"
#include "SiteCheck.h"
#include "SourceFixture.h"
#include "TargetFixture.h"
#include "TargetReadiness.h"
#include "platform/Clock.h"
#include "settings/SettingKeys.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLoader.h"

#include <QProcess>
#include <QtTest>

using namespace tqc;

// Lets QTest::addColumn and QFETCH carry an Engine as a data column.
Q_DECLARE_METATYPE(tqc::Engine)

namespace {

// The tables the check writes into; they hold nothing before it and must hold nothing after.
const QStringList WrittenTables{
    QStringLiteral("xdatMachineRun"),    QStringLiteral("xdatInspBatch"),
    QStringLiteral("xdatInspBatchIndv"), QStringLiteral("xdatInspBatchStat"),
    QStringLiteral("xlogAppStatus"),     QStringLiteral("xlogStartup")};

struct CheckRun {
    bool passed = false;
    QStringList lines;
};

// Keeps every line the check prints, in order; `passed` is runSiteCheck's own result, so a test
// can check it apart from the lines.
CheckRun check(const Settings& settings) {
    CheckRun run;
    run.passed =
        runSiteCheck(settings, systemClock(), [&run](const QString& line) { run.lines << line; });
    return run;
}

// Lines beginning with FAILED; `ok` and `WARNING` lines are left out.
QStringList failedLines(const CheckRun& run) {
    return run.lines.filter(QRegularExpression(QStringLiteral("^FAILED")));
}

// A table whose count query yields no value adds nothing, so a table dropped by a test counts as
// empty rather than failing the sum.
int rowsLeft(Database& db) {
    int rows = 0;
    for (const QString& table : WrittenTables) {
        if (const auto count = db.queryValue(QStringLiteral("SELECT COUNT(*) FROM ") + table))
            rows += count->toInt();
    }
    return rows;
}

struct ToolRun {
    int status = -1;
    QString out;
};

// Runs the TQC_ADMIN executable, waiting up to 120 seconds. A run that does not exit normally
// reports status -1, and the output is stdout followed by stderr.
ToolRun runTool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral(TQC_ADMIN), arguments);
    tool.waitForFinished(120000);
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError())};
}

// A program folder whose settings file points at the target and source of `settings`.
bool writeSettingsFile(const QString& folder, const Settings& settings) {
    ScriptedPrompt prompt;
    // Only the connections and data mapping sections are saved, into TravenorQC.ini in the folder;
    // the second is skipped if the first fails.
    const QString path = QDir(folder).filePath(QStringLiteral("TravenorQC.ini"));
    return saveSettingKeys(path, settings, settingKeysOf(QString::fromLatin1(SectionConnections)),
                           prompt) &&
           saveSettingKeys(path, settings, settingKeysOf(QString::fromLatin1(SectionDataMapping)),
                           prompt);
}

} // namespace

class TestSiteCheck : public QObject {
    Q_OBJECT
private slots:
    void passesOnAFreshTargetAndLeavesNothing_data();
    void passesOnAFreshTargetAndLeavesNothing();
    void aTargetWithoutTheRunRecountIndexIsWarnedOf_data();
    void aTargetWithoutTheRunRecountIndexIsWarnedOf();
    void aMissingTableFailsOnItsStatements_data();
    void aMissingTableFailsOnItsStatements();
    void targetSetUpFindings_data();
    void targetSetUpFindings();
    void sqlServerOptionsDecoded_data();
    void sqlServerOptionsDecoded();
    void toolExitStatusSaysWhetherAllPassed();
    void listingSeparatesStatementsWithGo();
};

// One row per engine, each with a different source type.
void TestSiteCheck::passesOnAFreshTargetAndLeavesNothing_data() {
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("sourceType");
    QTest::newRow("sqlite, KC source") << Engine::Sqlite << "KC";
    QTest::newRow("postgresql, SODIM source") << Engine::Postgres << "SODIM";
}

void TestSiteCheck::passesOnAFreshTargetAndLeavesNothing() {
    QFETCH(Engine, engine);
    QFETCH(QString, sourceType);
    if (engine == Engine::Postgres)
        TQC_REQUIRE_PG();
    TargetFixture target(engine);
    QVERIFY2(target.isReady(), qPrintable(target.error()));
    SourceFixture source(sourceType);
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    Settings settings;
    target.useAsTarget(settings);
    source.useAsSource(settings);
    // The test server speaks TLS: the report says the link is encrypted.
    if (engine == Engine::Postgres)
        settings.connections.dbEncrypt = 1;

    const CheckRun run = check(settings);
    QVERIFY2(run.passed, qPrintable(run.lines.join(u'\n')));
    // The transport line differs by engine: TLS for the PostgreSQL server, a local file for
    // SQLite.
    const QString transport = engine == Engine::Postgres
                                  ? QStringLiteral("target transport: encrypted (TLS")
                                  : QStringLiteral("target transport: a local file, no network");
    QVERIFY2(run.lines.join(u'\n').contains(transport), qPrintable(run.lines.join(u'\n')));
    QVERIFY2(failedLines(run).isEmpty(), qPrintable(run.lines.join(u'\n')));
    // The connection's facts head the report; every statement kind has its line.
    for (const char* expected :
         {"target server version: ", "target collation: ", "target isolation: ",
          "ok      run look-up after insert", "ok      header with its key",
          "ok      values (largest statement)", "ok      run figures", "ok      audit row",
          "ok      status row write", "ok      history", "ok      duplicate test",
          "ok      source connection", "UTC offset: server UTC",
          "ok      text \"Müller Łódź €\": came back as sent",
          "ok      audit log index: xlogStartup (kcInspBatch)"})
        QVERIFY2(
            run.lines.join(u'\n').contains(QString::fromUtf8(expected)),
            qPrintable(QStringLiteral("no \"%1\" in:\n").arg(expected) + run.lines.join(u'\n')));
    // The last line is the summary; a passing run starts it with "All ".
    QVERIFY2(run.lines.last().startsWith(QLatin1String("All ")), qPrintable(run.lines.last()));
    // A fresh target has every index, so it gets no warning at all.
    QVERIFY2(run.lines.filter(QLatin1String("WARNING")).isEmpty(),
             qPrintable(run.lines.join(u'\n')));
    // The check must remove every row it wrote.
    QCOMPARE(rowsLeft(target.db()), 0);
}

void TestSiteCheck::aTargetWithoutTheRunRecountIndexIsWarnedOf_data() {
    QTest::addColumn<Engine>("engine");
    QTest::newRow("sqlite") << Engine::Sqlite;
    QTest::newRow("postgresql") << Engine::Postgres;
}

void TestSiteCheck::aTargetWithoutTheRunRecountIndexIsWarnedOf() {
    // A target made before the index: the relay works, slower, so the check still passes.
    QFETCH(Engine, engine);
    if (engine == Engine::Postgres)
        TQC_REQUIRE_PG();
    TargetFixture target(engine);
    QVERIFY2(target.isReady(), qPrintable(target.error()));
    // Dropping the recount index must give exactly one warning, naming that index, while the check
    // still passes.
    QVERIFY2(target.db().exec(QStringLiteral("DROP INDEX ix_xdatInspBatch_run_counted")),
             qPrintable(target.db().firstErrorText()));
    SourceFixture source(QStringLiteral("KC"));
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    Settings settings;
    target.useAsTarget(settings);
    source.useAsSource(settings);

    const CheckRun run = check(settings);
    QVERIFY2(run.passed, qPrintable(run.lines.join(u'\n')));
    const QStringList warnings = run.lines.filter(QLatin1String("WARNING"));
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().startsWith(
                 QLatin1String("WARNING run recount index: ix_xdatInspBatch_run_counted on "
                               "xdatInspBatch is missing")),
             qPrintable(warnings.first()));
}

void TestSiteCheck::aMissingTableFailsOnItsStatements_data() {
    QTest::addColumn<Engine>("engine");
    QTest::newRow("sqlite") << Engine::Sqlite;
    QTest::newRow("postgresql") << Engine::Postgres;
}

void TestSiteCheck::aMissingTableFailsOnItsStatements() {
    QFETCH(Engine, engine);
    if (engine == Engine::Postgres)
        TQC_REQUIRE_PG();
    TargetFixture target(engine);
    QVERIFY2(target.isReady(), qPrintable(target.error()));
    // With xdatInspBatchStat gone the check fails, yet it must go on past those statements.
    QVERIFY2(target.db().exec(QStringLiteral("DROP TABLE xdatInspBatchStat")),
             qPrintable(target.db().firstErrorText()));
    SourceFixture source(QStringLiteral("KC"));
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    Settings settings;
    target.useAsTarget(settings);
    source.useAsSource(settings);

    const CheckRun run = check(settings);
    QVERIFY(!run.passed);
    // Exactly the statements on the missing table fail, each with the server's own words; the
    // rest run on after them.
    const QStringList failed = failedLines(run);
    QVERIFY2(!failed.isEmpty(), qPrintable(run.lines.join(u'\n')));
    for (const QString& line : failed)
        QVERIFY2(line.contains(QLatin1String("xdatinspbatchstat"), Qt::CaseInsensitive),
                 qPrintable(line));
    // The statistics statement fails, and the audit row statement, which does not touch the
    // missing table, still runs and passes.
    QVERIFY(
        run.lines.join(u'\n').contains(QLatin1String("FAILED  statistics (largest statement)")));
    QVERIFY(run.lines.join(u'\n').contains(QLatin1String("ok      audit row")));
    // The summary reports failure, and the tables are still left empty.
    QVERIFY2(run.lines.last().contains(QLatin1String("failed")), qPrintable(run.lines.last()));
    QCOMPARE(rowsLeft(target.db()), 0);
}

void TestSiteCheck::targetSetUpFindings_data() {
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QStringList>("setUp"); // statements that make the target fall short
    QTest::addColumn<QString>("finding");   // the report's line for it
    QTest::addColumn<bool>("passed");
    // A missing audit log index is only a warning, so those rows expect a pass.
    const QString noIndex = "WARNING audit log index: xlogStartup has no index on kcInspBatch";
    // The three characters turned into '?' are exactly the ones the triggers below replace.
    const QString textLost =
        "FAILED  text \"Müller Łódź €\": came back from strProductDesc as \"Müller ?ód? ?\"";
    QTest::newRow("sqlite, no audit index")
        << Engine::Sqlite << QStringList{"DROP INDEX ix_xlogStartup_batch"} << noIndex << true;
    QTest::newRow("postgresql, no audit index")
        << Engine::Postgres << QStringList{"DROP INDEX ix_xlogStartup_batch"} << noIndex << true;
    // What a column of a one-byte code page does to the characters it lacks.
    QTest::newRow("sqlite, a code page without Ł, ź and €")
        << Engine::Sqlite
        << QStringList{"CREATE TRIGGER latin1 AFTER INSERT ON xdatMachineRun BEGIN "
                       "UPDATE xdatMachineRun SET strProductDesc = replace(replace(replace("
                       "NEW.strProductDesc, 'Ł', '?'), 'ź', '?'), '€', '?') "
                       "WHERE kcRun = NEW.kcRun; END"}
        << textLost << false;
    // PostgreSQL needs a trigger function, which rewrites the row before it is stored; translate
    // maps each of the three characters to '?'.
    QTest::newRow("postgresql, a code page without Ł, ź and €")
        << Engine::Postgres
        << QStringList{"CREATE FUNCTION latin1() RETURNS trigger AS $$ BEGIN "
                       "NEW.strProductDesc := translate(NEW.strProductDesc, 'Łź€', repeat('?', "
                       "3)); "
                       "RETURN NEW; END $$ LANGUAGE plpgsql",
                       "CREATE TRIGGER latin1 BEFORE INSERT ON xdatMachineRun "
                       "FOR EACH ROW EXECUTE FUNCTION latin1()"}
        << textLost << false;
}

// What the relay needs of the target beyond its tables: a missing index is a warning, text that
// does not come back as written a failure.
void TestSiteCheck::targetSetUpFindings() {
    QFETCH(Engine, engine);
    QFETCH(QStringList, setUp);
    QFETCH(QString, finding);
    QFETCH(bool, passed);
    if (engine == Engine::Postgres)
        TQC_REQUIRE_PG();
    TargetFixture target(engine);
    QVERIFY2(target.isReady(), qPrintable(target.error()));
    for (const QString& sql : setUp)
        QVERIFY2(target.db().exec(sql), qPrintable(target.db().firstErrorText()));
    SourceFixture source(QStringLiteral("KC"));
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    Settings settings;
    target.useAsTarget(settings);
    source.useAsSource(settings);

    const CheckRun run = check(settings);
    QCOMPARE(run.passed, passed);
    // More than 40 result lines show the check ran to its end despite the finding.
    QVERIFY2(run.lines.filter(QRegularExpression("^(ok|WARNING|FAILED)")).size() > 40,
             qPrintable(run.lines.join(u'\n')));
    QVERIFY2(!run.lines.filter(finding).isEmpty(), qPrintable(run.lines.join(u'\n')));
    // The text case must fail on that one line alone; the index case fails nothing.
    QCOMPARE(failedLines(run).size(), passed ? 0 : 1);
    QCOMPARE(rowsLeft(target.db()), 0);
}

// Each row gives an options value and the names expected back in this order; zero gives none.
void TestSiteCheck::sqlServerOptionsDecoded_data() {
    QTest::addColumn<int>("options");
    QTest::addColumn<QStringList>("on");
    QTest::newRow("none") << 0 << QStringList();
    QTest::newRow("an ODBC session's usual set") << 5496 << QStringList{"ANSI_WARNINGS",
                                                                        "ANSI_PADDING",
                                                                        "ANSI_NULLS",
                                                                        "ARITHABORT",
                                                                        "QUOTED_IDENTIFIER",
                                                                        "ANSI_NULL_DFLT_ON",
                                                                        "CONCAT_NULL_YIELDS_NULL"};
    // Two option flags joined with |; the decoder must return both names.
    QTest::newRow("the two that break transactions")
        << (16384 | 2) << QStringList{"IMPLICIT_TRANSACTIONS", "XACT_ABORT"};
}

void TestSiteCheck::sqlServerOptionsDecoded() {
    QFETCH(int, options);
    QFETCH(QStringList, on);
    QCOMPARE(sqlServerOptionsOn(options), on);
}

void TestSiteCheck::toolExitStatusSaysWhetherAllPassed() {
    TargetFixture target;
    QVERIFY2(target.isReady(), qPrintable(target.error()));
    SourceFixture source(QStringLiteral("KC"));
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    Settings settings;
    target.useAsTarget(settings);
    source.useAsSource(settings);
    QTemporaryDir folder;
    QVERIFY(writeSettingsFile(folder.path(), settings));

    // A working setup makes `check` exit 0.
    const ToolRun passing = runTool({"--folder", folder.path(), "check"});
    QVERIFY2(passing.status == 0, qPrintable(passing.out));
    // Dropping xlogStartup makes the audit row statement fail, so the tool exits 1 and prints the
    // server's message.
    QVERIFY(target.db().exec(QStringLiteral("DROP TABLE xlogStartup")));
    const ToolRun failing = runTool({"--folder", folder.path(), "check"});
    QCOMPARE(failing.status, 1);
    QVERIFY2(failing.out.contains(QLatin1String("FAILED  audit row: no such table: xlogStartup")),
             qPrintable(failing.out));
}

void TestSiteCheck::listingSeparatesStatementsWithGo() {
    // No settings folder is given; the `sql` command only lists statements. Each listing needs
    // more than 40 GO separators and must end with one.
    for (const char* engine : {"sqlserver", "postgres", "sqlite"}) {
        const ToolRun listing = runTool({"sql", "--engine", engine});
        QCOMPARE(listing.status, 0);
        QVERIFY2(listing.out.count(QLatin1String("\nGO\n")) > 40, engine);
        QVERIFY(listing.out.endsWith(QLatin1String("\nGO\n")));
    }
    // An engine name outside the three gives status 2.
    QCOMPARE(runTool({"sql", "--engine", "oracle"}).status, 2);
}

QTEST_GUILESS_MAIN(TestSiteCheck)
#include "tst_sitecheck.moc"
