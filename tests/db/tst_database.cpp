/*
 * Tests the Database layer on every engine where it matters. The areas are generated keys,
 * date-time and text binding, prepared statements, session setup, identifier quoting, SQLite file
 * handling, failures of unreachable or stopped servers, password masking in error texts, and SQL
 * script splitting. Engine-parametrised tests share addEngineRows and the OPEN_ENGINE macro. The
 * macro fills an EngineDatabase with either a SQLite file built from the schema, or a new
 * PostgreSQL database opened through QPSQL or QODBC and loaded with that schema. The
 * EngineDatabase lives for the whole test, owning whatever the connection uses.
 */
#include "LoopbackPort.h"
#include "PgTestDatabase.h"
#include "SchemaFiles.h"
#include "SqliteTestFile.h"
#include "db/Database.h"
#include "db/DbDateTime.h"
#include "db/SqlScript.h"

#include <QtTest>

#include <memory>

#include <signal.h>
#include <time.h>

using namespace tqc;

namespace {

// One database per row of the engine table, made from a schema file: a SQLite file, PostgreSQL
// through QPSQL, and PostgreSQL through QODBC (psqlODBC), which runs the ODBC binding path of the
// server option.
struct EngineDatabase {
    std::unique_ptr<SqliteTestFile> file;
    std::unique_ptr<PgTestDatabase> pg;
    // Declared last, so the connection is destroyed before the file or PostgreSQL database it
    // uses.
    Database db;
};

// The engine word chooses how OPEN_ENGINE opens the database, and the schema path names the file
// it loads.
void addEngineRows() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("schema");
    QTest::newRow("sqlite") << "sqlite"
                            << "target/sqlite.sql";
    QTest::newRow("postgresql") << "postgresql"
                                << "target/postgresql.sql";
    QTest::newRow("postgresql over odbc") << "odbc"
                                          << "target/postgresql.sql";
}

// Builds a psqlODBC connection string from the environment's host and port and from the test
// database's name and target user.
ConnectionParameters odbcSpec(const PgTestDatabase& pg) {
    const Settings settings = pg.targetSettings();
    ConnectionParameters spec;
    spec.driver = QStringLiteral("QODBC");
    // Engine is Postgres although the driver is QODBC, so the PostgreSQL dialect applies on this
    // path.
    spec.engine = Engine::Postgres;
    spec.databaseName =
        QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER=%1;PORT=%2;"
                       "DATABASE=%3;UID=%4")
            .arg(qEnvironmentVariable("TQC_PG_HOST"), qEnvironmentVariable("TQC_PG_PORT"),
                 pg.name(), settings.connections.dbTargetUserID);
    return spec;
}

// Opens the row's database with its schema; QVERIFY/QSKIP leave the calling test.
#define OPEN_ENGINE(e)                                                                             \
    QFETCH(QString, engine);                                                                       \
    QFETCH(QString, schema);                                                                       \
    EngineDatabase e;                                                                              \
    if (engine == "sqlite") {                                                                      \
        e.file = std::make_unique<SqliteTestFile>();                                               \
        QVERIFY2(e.file->createFromSchema(schema), qPrintable(e.file->error()));                   \
        QVERIFY2(e.db.open(e.file->spec()), qPrintable(e.db.firstErrorText()));                    \
    } else {                                                                                       \
        TQC_REQUIRE_PG();                                                                          \
        e.pg = std::make_unique<PgTestDatabase>();                                                 \
        QVERIFY2(e.pg->isReady(), qPrintable(e.pg->error()));                                      \
        QVERIFY2(e.db.open(engine == "odbc" ? odbcSpec(*e.pg) : e.pg->spec()),                     \
                 qPrintable(e.db.firstErrorText()));                                               \
        QVERIFY2(runSqlScript(e.db, readSchemaFile(schema)), qPrintable(e.db.firstErrorText()));   \
    }

} // namespace

class TestDatabase : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void generatedKeys_data();
    void generatedKeys();
    void dateTimeRoundTrip_data() { addEngineRows(); }
    void dateTimeRoundTrip();
    void apostropheStoredIntact_data() { addEngineRows(); }
    void apostropheStoredIntact();
    void preparedStatementReexecutesAndDiesWithConnection_data() { addEngineRows(); }
    void preparedStatementReexecutesAndDiesWithConnection();
    void repeatedQueryHoldsNoLockBetweenUses();
    void statementsStayPreparedOnlyWhereReused_data();
    void statementsStayPreparedOnlyWhereReused();
    void identifiers_data();
    void identifiers();
    void sessionSetUpPerEngine_data();
    void sessionSetUpPerEngine();
    void postgresSessionKeepsOnePlanPerStatement();
    void badNameIsRefusedBeforeAnySql();
    void missingSqliteFileIsAnErrorAndNotCreated();
    void sqliteFileNamesNeedNoEscaping_data();
    void sqliteFileNamesNeedNoEscaping();
    void unreachableServerFailsWithoutPassword_data();
    void unreachableServerFailsWithoutPassword();
    void stoppedServerFailsWithinQueryTimeout_data();
    void stoppedServerFailsWithinQueryTimeout();
    void passwordsOfAnyLengthAreMasked_data();
    void passwordsOfAnyLengthAreMasked();
    void scriptSplitsOnlyAtStatementEnds();
};

void TestDatabase::initTestCase() {
    // A zone away from UTC and from the server's, so that any shift of a bound date-time shows.
    qputenv("TZ", "Asia/Kolkata");
    // tzset makes the C library reread TZ at once; setting the variable alone would not change the
    // zone it has already loaded.
    tzset();
}

// Each row names a table, its generated key and a text column to fill. The snus row uses a source
// schema on SQLite.
void TestDatabase::generatedKeys_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("column");
    const QString sqlite = "target/sqlite.sql", postgres = "target/postgresql.sql";
    QTest::newRow("sqlite batch") << "sqlite" << sqlite << "xdatInspBatch"
                                  << "kcInspBatch"
                                  << "kcMachine";
    QTest::newRow("sqlite run") << "sqlite" << sqlite << "xdatMachineRun"
                                << "kcRun"
                                << "kcMachine";
    QTest::newRow("sqlite snus sample") << "sqlite"
                                        << "source/snus.sql"
                                        << "SampleData"
                                        << "SampleID"
                                        << "Machine";
    QTest::newRow("postgresql batch") << "postgresql" << postgres << "xdatInspBatch"
                                      << "kcInspBatch"
                                      << "kcMachine";
    QTest::newRow("postgresql run") << "postgresql" << postgres << "xdatMachineRun"
                                    << "kcRun"
                                    << "kcMachine";
    QTest::newRow("postgresql over odbc batch") << "odbc" << postgres << "xdatInspBatch"
                                                << "kcInspBatch"
                                                << "kcMachine";
}

void TestDatabase::generatedKeys() {
    OPEN_ENGINE(e);
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(QString, column);
    // Two inserts must return increasing keys, and the second key must then find the row it
    // inserted.
    const auto first = e.db.insertReturningKey(table, {column}, {"M1"}, key);
    QVERIFY2(first, qPrintable(e.db.firstErrorText()));
    const auto second = e.db.insertReturningKey(table, {column}, {"M2"}, key);
    QVERIFY2(second, qPrintable(e.db.firstErrorText()));
    QVERIFY(*second > *first);
    // The key is bound as a value; only the table and column names are placed into the text.
    const QString read = QString("SELECT %1 FROM %2 WHERE %3 = ?").arg(column, table, key);
    QCOMPARE(e.db.queryValue(read, {*second})->toString(), QString("M2"));
}

void TestDatabase::dateTimeRoundTrip() {
    OPEN_ENGINE(e);
    // The 123 ms fraction is there to show that storage drops it.
    const QDateTime sample(QDate(2024, 3, 5), QTime(14, 7, 9, 123));
    QVERIFY2(e.db.exec("INSERT INTO xdatInspBatch (dtBatchDate, kcMachine) VALUES (?, ?)",
                       {sample, "M1"}),
             qPrintable(e.db.firstErrorText()));

    // Stored as the local wall-clock time to the second: no shift, no "T", no fraction.
    QCOMPARE(
        e.db.queryValue("SELECT CAST(dtBatchDate AS varchar(40)) FROM xdatInspBatch")->toString(),
        QString("2024-03-05 14:07:09"));
    // dateTimeFromDb turns the engine's stored value back into a QDateTime, again without the
    // milliseconds.
    const auto stored = e.db.queryValue("SELECT dtBatchDate FROM xdatInspBatch");
    QVERIFY(stored);
    QCOMPARE(dateTimeFromDb(*stored), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    // Equality to the second works with a bound date-time.
    QCOMPARE(e.db.queryValue("SELECT COUNT(*) FROM xdatInspBatch WHERE dtBatchDate = ?",
                             {QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 900))})
                 ->toInt(),
             1);
}

// The text is bound, so its quote, semicolon and comment marker are stored and found again
// unchanged, and the table is still there afterwards.
void TestDatabase::apostropheStoredIntact() {
    OPEN_ENGINE(e);
    const QString text = "O'Brien's; DROP TABLE xdatInspBatch; --";
    QVERIFY(e.db.exec("INSERT INTO xdatInspBatch (kcMachine) VALUES (?)", {text}));
    QCOMPARE(e.db.queryValue("SELECT kcMachine FROM xdatInspBatch WHERE kcMachine = ?", {text})
                 ->toString(),
             text);
}

// The prepared insert runs three times inside one transaction. After close, running it again fails
// and sets an error text.
void TestDatabase::preparedStatementReexecutesAndDiesWithConnection() {
    OPEN_ENGINE(e);
    Statement insert = e.db.prepare("INSERT INTO xdatInspBatch (kcMachine) VALUES (?)");
    QVERIFY2(insert.isValid(), qPrintable(e.db.firstErrorText()));
    QVERIFY(e.db.begin());
    for (const char* machine : {"M1", "M2", "M3"})
        QVERIFY2(insert.exec({machine}), qPrintable(e.db.firstErrorText()));
    QVERIFY(e.db.commit());
    QCOMPARE(e.db.queryValue("SELECT COUNT(DISTINCT kcMachine) FROM xdatInspBatch")->toInt(), 3);

    e.db.close();
    QVERIFY(!insert.exec({"M4"}));
    QVERIFY(!e.db.firstErrorText().isEmpty());
}

// A query with values stays prepared for its next use; a read that stopped after its first row
// must not keep the SQLite file locked against another connection's write meanwhile.
void TestDatabase::repeatedQueryHoldsNoLockBetweenUses() {
    SqliteTestFile file;
    QVERIFY2(file.createFromSchema("target/sqlite.sql"), qPrintable(file.error()));
    Database reader;
    Database writer;
    QVERIFY(reader.open(file.spec()) && writer.open(file.spec()));
    QVERIFY(writer.exec("INSERT INTO xdatInspBatch (kcMachine) VALUES (?), (?)", {"M1", "M2"}));
    const QString firstMachine =
        "SELECT kcMachine FROM xdatInspBatch WHERE kcMachine <> ? ORDER BY kcMachine";
    // This read stops after the first of the two rows, while its statement stays prepared.
    QCOMPARE(reader.queryValue(firstMachine, {"M0"})->toString(), QString("M1"));
    QVERIFY2(writer.exec("DELETE FROM xdatInspBatch WHERE kcMachine = ?", {"M1"}),
             qPrintable(writer.firstErrorText()));
    // Running the same text again sees the delete, so M2 now comes first.
    QCOMPARE(reader.queryValue(firstMachine, {"M0"})->toString(), QString("M2"));
}

void TestDatabase::statementsStayPreparedOnlyWhereReused_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("schema");
    // Counted in pg_prepared_statements after three runs of one read.
    QTest::addColumn<int>("kept"); // prepared statements of the text the server holds afterwards
    QTest::newRow("postgresql") << "postgresql"
                                << "target/postgresql.sql" << 1;
    QTest::newRow("postgresql over odbc") << "odbc"
                                          << "target/postgresql.sql" << 0;
}

// PostgreSQL's own driver reuses a statement prepared once, so it stays prepared by its text;
// through ODBC, where SQL Server's driver prepares again at each execution anyway, each
// execution prepares its own and keeps nothing.
void TestDatabase::statementsStayPreparedOnlyWhereReused() {
    QFETCH(int, kept);
    OPEN_ENGINE(e);
    // Three runs with different values. The count below looks for server-side statements whose
    // text holds this read with PostgreSQL's $1 placeholder.
    const QString read = "SELECT COUNT(*) FROM xdatInspBatch WHERE kcMachine = ?";
    for (const char* machine : {"M1", "M2", "M3"})
        QVERIFY2(e.db.queryValue(read, {machine}), qPrintable(e.db.firstErrorText()));
    const auto held =
        e.db.queryValue("SELECT COUNT(*) FROM pg_prepared_statements WHERE statement LIKE ?",
                        {"%FROM xdatInspBatch WHERE kcMachine = $1%"});
    QVERIFY2(held, qPrintable(e.db.firstErrorText()));
    QCOMPARE(held->toInt(), kept);
}

// Valid names are quoted per engine: SQLite keeps the case inside double quotes, PostgreSQL
// lowercases inside double quotes, and SQL Server uses brackets. The refused names include a
// leading digit, a space, quote and bracket characters, a semicolon and a non-ASCII letter.
void TestDatabase::identifiers_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sqlite");
    QTest::addColumn<QString>("postgres");
    QTest::addColumn<QString>("sqlServer");
    QTest::newRow("plain") << "kcMachine"
                           << "\"kcMachine\""
                           << "\"kcmachine\""
                           << "[kcMachine]";
    QTest::newRow("underscore, digits") << "_Field2"
                                        << "\"_Field2\""
                                        << "\"_field2\""
                                        << "[_Field2]";
    for (const char* bad : {"2ndField", "Sample Date", "a;DROP", "a\"b", "a]b", "a'b", "Maße", ""})
        QTest::newRow(bad) << bad << ""
                           << ""
                           << "";
}

void TestDatabase::identifiers() {
    QFETCH(QString, name);
    QFETCH(QString, sqlite);
    QFETCH(QString, postgres);
    QFETCH(QString, sqlServer);
    // value_or("") turns a refused name, an empty optional, into "", which the rows expect for
    // every engine.
    QCOMPARE(Dialect(Engine::Sqlite).quoteIdentifier(name).value_or(""), sqlite);
    QCOMPARE(Dialect(Engine::Postgres).quoteIdentifier(name).value_or(""), postgres);
    QCOMPARE(Dialect(Engine::SqlServer).quoteIdentifier(name).value_or(""), sqlServer);
}

// The lock timeout is derived from the query time-out in milliseconds: 30 s gives 25000 and 4 s
// gives 2000. 3000000 s is beyond the 32-bit range in milliseconds and gives 2147478647, which is
// 5000 below INT_MAX. 0 adds no lock timeout.
void TestDatabase::sessionSetUpPerEngine_data() {
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("queryTimeoutSec");
    QTest::addColumn<QStringList>("statements"); // a refusable one ends in " (may fail)"
    QTest::newRow("sqlite") << Engine::Sqlite << 30 << QStringList();
    // A lock wait ends before the hang watch cuts the connection at the query time-out.
    const QString options = "SET XACT_ABORT OFF; SET IMPLICIT_TRANSACTIONS OFF; SET NOCOUNT OFF; "
                            "SET ANSI_WARNINGS ON; SET ANSI_NULLS ON";
    QTest::newRow("sql server") << Engine::SqlServer << 30
                                << QStringList{options, "SET LOCK_TIMEOUT 25000"};
    QTest::newRow("sql server, short time-out")
        << Engine::SqlServer << 4 << QStringList{options, "SET LOCK_TIMEOUT 2000"};
    QTest::newRow("sql server, no time-out") << Engine::SqlServer << 0 << QStringList{options};
    QTest::newRow("sql server, past the longest wait")
        << Engine::SqlServer << 3000000 << QStringList{options, "SET LOCK_TIMEOUT 2147478647"};
    // PostgreSQL's single setting may fail without failing the session; SQLite gets no statements.
    QTest::newRow("postgresql") << Engine::Postgres << 30
                                << QStringList{
                                       "SET plan_cache_mode = force_generic_plan (may fail)"};
}

// The suffix carries the required flag into the text, so one list comparison checks both the SQL
// and which statements may fail.
void TestDatabase::sessionSetUpPerEngine() {
    QFETCH(Engine, engine);
    QFETCH(int, queryTimeoutSec);
    QFETCH(QStringList, statements);
    QStringList set;
    for (const SessionStatement& statement : Dialect(engine).sessionStatements(queryTimeoutSec))
        set << statement.sql + (statement.required ? "" : " (may fail)");
    QCOMPARE(set, statements);
}

// Checks that the optional setting takes effect on a real server when Database::open runs it.
void TestDatabase::postgresSessionKeepsOnePlanPerStatement() {
    TQC_REQUIRE_PG();
    PgTestDatabase pg;
    QVERIFY2(pg.isReady(), qPrintable(pg.error()));
    Database db;
    QVERIFY2(db.open(pg.spec()), qPrintable(db.firstErrorText()));
    QCOMPARE(db.queryValue("SHOW plan_cache_mode")->toString(), QString("force_generic_plan"));
}

void TestDatabase::badNameIsRefusedBeforeAnySql() {
    SqliteTestFile file;
    QVERIFY2(file.createFromSchema("target/sqlite.sql"), qPrintable(file.error()));
    Database db;
    QVERIFY(db.open(file.spec()));
    // The column list carries SQL, so the name check has to reject it. The error must quote the
    // bad name, and the count shows that no row went in.
    QVERIFY(!db.insertReturningKey("xdatInspBatch", {"kcMachine) VALUES ('x'); --"}, {"M1"},
                                   "kcInspBatch"));
    QVERIFY(db.firstErrorText().contains("kcMachine) VALUES"));
    QCOMPARE(db.queryValue("SELECT COUNT(*) FROM xdatInspBatch")->toInt(), 0);
}

// open must report a missing SQLite file rather than create it, and later statements on the failed
// connection report the same path.
void TestDatabase::missingSqliteFileIsAnErrorAndNotCreated() {
    QTemporaryDir dir;
    const QString path = dir.filePath("absent.db");
    ConnectionParameters spec;
    spec.databaseName = path;
    Database db;
    QVERIFY(!db.open(spec));
    QVERIFY(!db.isOpen());
    QVERIFY(db.firstErrorText().contains("not found"));
    QVERIFY(db.firstErrorText().contains(path));
    QVERIFY(!QFileInfo::exists(path));
    // A statement on the failed connection reports why it is not open.
    QVERIFY(!db.exec("SELECT 1"));
    QVERIFY(db.firstErrorText().contains(path));
}

// Characters that mean something in a SQLite URI, a percent sign and a non-ASCII letter must all
// be opened as a plain path.
void TestDatabase::sqliteFileNamesNeedNoEscaping_data() {
    QTest::addColumn<QString>("fileName");
    QTest::newRow("plain") << "source.db";
    QTest::newRow("uri characters") << "lab #2 (a?b)&mode=ro.db";
    QTest::newRow("percent") << "100%41.db";
    QTest::newRow("non-ascii") << "Prüfstand.db";
}

void TestDatabase::sqliteFileNamesNeedNoEscaping() {
    QFETCH(QString, fileName);
    SqliteTestFile file(fileName);
    QVERIFY2(file.create("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (42)"),
             qPrintable(file.error()));
    Database db;
    QVERIFY2(db.open(file.spec()), qPrintable(db.firstErrorText()));
    QCOMPARE(db.queryValue("SELECT v FROM t")->toInt(), 42);
    QVERIFY(db.exec("INSERT INTO t VALUES (?)", {43})); // opened read-write
    // The folder must hold exactly one file, the named one; a misread name would leave a second
    // file.
    QCOMPARE(QDir(file.folder()).entryList(QDir::Files), QStringList{fileName});
}

void TestDatabase::unreachableServerFailsWithoutPassword_data() {
    QTest::addColumn<QString>("serverKind");
    QTest::addColumn<int>("kind");
    // The loopback port is put into each engine's own host-and-port form.
    QTest::addColumn<QString>("server"); // %1 = port
    QTest::newRow("postgresql, closed port")
        << "POSTGRESQL" << int(LoopbackPort::Closed) << "127.0.0.1:%1";
    QTest::newRow("postgresql, silent port")
        << "POSTGRESQL" << int(LoopbackPort::Silent) << "127.0.0.1:%1";
    QTest::newRow("sql server, closed port")
        << "SQLSERVER" << int(LoopbackPort::Closed) << "127.0.0.1,%1";
    QTest::newRow("sql server, silent port")
        << "SQLSERVER" << int(LoopbackPort::Silent) << "127.0.0.1,%1";
}

void TestDatabase::unreachableServerFailsWithoutPassword() {
    QFETCH(QString, serverKind);
    QFETCH(int, kind);
    QFETCH(QString, server);
    // A silent port is answered only by the login time-out; without it this test hangs.
    const LoopbackPort loopback(static_cast<LoopbackPort::Kind>(kind));
    Settings settings;
    settings.connections.dbServerKind = serverKind;
    settings.connections.dbLoginTimeout = 1;
    // The password contains ; and braces, which the SQL Server form must quote, and it must not
    // appear in any error text.
    settings.connections.dbTargetPassword = "Geheim;{pw}";
    Database db;
    QVERIFY(!db.open(targetSpec(settings, 1, "QC", server.arg(loopback.port()))));
    QVERIFY(!db.firstErrorText().isEmpty());
    QVERIFY2(!db.firstErrorText().contains("Geheim"), qPrintable(db.firstErrorText()));
}

// A server process that stops answering after the login (stopped, its machine still acknowledging
// every packet) becomes an ordinary connection failure once the query time-out has passed.
void TestDatabase::stoppedServerFailsWithinQueryTimeout_data() {
    QTest::addColumn<bool>("odbc");
    QTest::newRow("libpq") << false;
    QTest::newRow("odbc") << true; // ODBC names no socket: the one its connect opened is watched
}

// The backend's process id comes from the server, and kill() reaches it only on the same machine.
// SIGSTOP freezes the backend while its socket stays up, so only the query time-out can end the
// wait.
void TestDatabase::stoppedServerFailsWithinQueryTimeout() {
    QFETCH(bool, odbc);
    TQC_REQUIRE_PG();
    PgTestDatabase pg;
    QVERIFY2(pg.isReady(), qPrintable(pg.error()));
    ConnectionParameters spec = odbc ? pg.odbcSpec() : pg.spec();
    spec.queryTimeoutSec = 1;
    Database db;
    QVERIFY2(db.open(spec), qPrintable(db.firstErrorText()));
    // Through QPSQL the query time-out also becomes the server's statement_timeout; the ODBC row
    // does not check this.
    if (!odbc)
        QCOMPARE(db.queryValue("SHOW statement_timeout").value_or(QVariant()).toString(), "1s");
    const auto backend = db.queryValue("SELECT pg_backend_pid()");
    QVERIFY(backend && backend->toInt() > 0);

    QCOMPARE(::kill(backend->toInt(), SIGSTOP), 0);
    // The backend is resumed right after the query returns and before any check, so a failing
    // assertion does not leave it stopped.
    const bool answered = db.queryValue("SELECT 1").has_value();
    ::kill(backend->toInt(), SIGCONT);

    QVERIFY(!answered);
    QVERIFY(!db.isOpen());
    // The failure closes the connection and reports the one-second time-out in a fixed text.
    QCOMPARE(db.firstErrorText(), "The server did not answer within 1 s: connection closed");
}

// Any password standing alone becomes four asterisks, whatever its length, so "o" becomes ****.
// Inside a longer name, the short "pw" is left as it is, while "Geheim" in xGeheimx becomes
// x****x.
void TestDatabase::passwordsOfAnyLengthAreMasked_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("column"); // SQLite names the unknown column in its error text
    QTest::addColumn<QString>("error");
    QTest::newRow("one character, standing alone") << "o"
                                                   << "o"
                                                   << "no such column: ****";
    QTest::newRow("short, inside a longer name") << "pw"
                                                 << "pwd"
                                                 << "no such column: pwd";
    QTest::newRow("long, inside a longer name") << "Geheim"
                                                << "xGeheimx"
                                                << "no such column: x****x";
}

// SQLite's error names the selected column, so the chosen column text puts the password into the
// message.
void TestDatabase::passwordsOfAnyLengthAreMasked() {
    QFETCH(QString, password);
    QFETCH(QString, column);
    QFETCH(QString, error);
    SqliteTestFile file;
    QVERIFY2(file.create("CREATE TABLE t (v INTEGER)"), qPrintable(file.error()));
    ConnectionParameters spec = file.spec();
    spec.secrets = {password};
    Database db;
    QVERIFY2(db.open(spec), qPrintable(db.firstErrorText()));
    QVERIFY(!db.exec("SELECT " + column + " FROM t"));
    QCOMPARE(db.firstErrorText(), error);
}

// Semicolons inside comments and quoted strings, including one after a doubled quote, do not split
// the script. Comments are dropped, and each statement loses its ending semicolon.
void TestDatabase::scriptSplitsOnlyAtStatementEnds() {
    const QString script = "-- header; with a semicolon\n"
                           "CREATE TABLE t (v TEXT);\n"
                           "INSERT INTO t VALUES ('a;b'); -- trailing; comment\n"
                           "INSERT INTO \"t\" VALUES ('it''s; fine');\n";
    QCOMPARE(splitSqlScript(script),
             (QStringList{"CREATE TABLE t (v TEXT)", "INSERT INTO t VALUES ('a;b')",
                          "INSERT INTO \"t\" VALUES ('it''s; fine')"}));
}

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
