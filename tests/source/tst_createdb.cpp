/*
 * Runs the createdb tool as a separate process and checks what it leaves behind. A new SQLite
 * target or source file of each type is created empty. A new PostgreSQL target is created when a
 * server is configured. Bad arguments are refused with a set exit code and message and leave the
 * folder empty, and a failing schema script leaves no file. Every run gets --schema-dir from
 * TQC_SCHEMA_DIR placed first; the script-failure case adds a second --schema-dir pointing at its
 * own folder. A second run against something that already exists must exit with 1 and report
 * "already exists".
 */
#include "PgTestDatabase.h"
#include "db/Database.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace tqc;

namespace {

// exitCode stays -1 when the process did not finish or did not exit normally.
struct Run {
    int exitCode = -1;
    QString errorOutput;
};

// arguments is taken by value, so prepending the schema option leaves the caller's list untouched.
Run createdb(QStringList arguments) {
    arguments.prepend(qEnvironmentVariable("TQC_SCHEMA_DIR"));
    arguments.prepend("--schema-dir");
    QProcess process;
    process.start(TQC_CREATEDB_PATH, arguments);
    // A run still going after 60 seconds reports -1 with QProcess's error text instead of its
    // standard error.
    if (!process.waitForFinished(60000))
        return {-1, process.errorString()};
    // A crash also maps to -1, so tests expecting 0, 1 or 2 cannot mistake it for a real exit
    // code.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// An unreadable file gives an empty array, which differs from any SHA-256 digest, so a file that
// vanished fails the comparison.
QByteArray fileHash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The port falls back to 5432 when TQC_PG_PORT is unset.
QStringList pgServerArguments() {
    return {"--host", qEnvironmentVariable("TQC_PG_HOST"),
            "--port", qEnvironmentVariable("TQC_PG_PORT", "5432"),
            "--user", qEnvironmentVariable("TQC_PG_USER")};
}

} // namespace

class TestCreateDb : public QObject {
    Q_OBJECT
private slots:
    void createsSqliteFilesAndNeverOverwrites_data();
    void createsSqliteFilesAndNeverOverwrites();
    void createsPostgresTargetAndNeverOverwrites();
    void refusesWhatItCannotCreate_data();
    void refusesWhatItCannotCreate();
    void leavesNoFileWhenTheScriptFails();
};

void TestCreateDb::createsSqliteFilesAndNeverOverwrites_data() {
    QTest::addColumn<QStringList>("arguments"); // before the file name
    QTest::addColumn<QString>("table");         // a table the new database must have
    QTest::newRow("target") << QStringList{"target"} << "xdatInspBatch";
    QTest::newRow("SODIM") << QStringList{"source", "SODIM"} << "QualityTests";
    QTest::newRow("KC") << QStringList{"source", "KC"} << "RodData";
    QTest::newRow("QTM") << QStringList{"source", "QTM"} << "SampleIndv";
    // The tool must accept a source type name in lower case.
    QTest::newRow("SNUS, lower case") << QStringList{"source", "snus"} << "SampleIndv";
    QTest::newRow("NEO") << QStringList{"source", "NEO"} << "vwSelectNumericResults";
}

// The file is opened and one of the type's tables is counted, which shows the schema ran and left
// it empty. A second run must then refuse and leave the file byte for byte the same.
void TestCreateDb::createsSqliteFilesAndNeverOverwrites() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, table);
    QTemporaryDir dir;
    const QString path = dir.filePath("new.db");

    const Run first = createdb(arguments + QStringList{path});
    QVERIFY2(first.exitCode == 0, qPrintable(first.errorOutput));
    {
        ConnectionParameters spec;
        spec.databaseName = path;
        Database db;
        QVERIFY2(db.open(spec), qPrintable(db.firstErrorText()));
        const auto count = db.queryValue("SELECT COUNT(*) FROM " + table);
        // count is empty when the query failed, for example because the table is missing.
        QVERIFY2(count && count->toInt() == 0, qPrintable(db.firstErrorText()));
    }

    const QByteArray before = fileHash(path);
    const Run second = createdb(arguments + QStringList{path});
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(second.errorOutput.contains("already exists"), qPrintable(second.errorOutput));
    QCOMPARE(fileHash(path), before);
}

// existing is also the database the second run targets; its name plus "_made" gives the name of
// the one to create.
void TestCreateDb::createsPostgresTargetAndNeverOverwrites() {
    TQC_REQUIRE_PG();
    PgTestDatabase existing; // gives a unique name, and a database the tool must leave alone
    QVERIFY2(existing.isReady(), qPrintable(existing.error()));
    const QString name = existing.name() + "_made";

    const Run made = createdb(QStringList{"target", "--postgres", name} + pgServerArguments());
    // The server connection goes to the maintenance database postgres, because PostgreSQL cannot
    // drop a database from a connection to that same database.
    Settings maintenance = existing.targetSettings();
    maintenance.connections.dbDatabase = "postgres";
    Database server;
    QVERIFY2(server.open(targetSpec(maintenance)), qPrintable(server.firstErrorText()));
    // The guard is set before the exit code is checked, so the made database is dropped even when
    // a later check returns early; IF EXISTS keeps the drop harmless when nothing was made.
    const auto dropMade = qScopeGuard([&] { server.exec("DROP DATABASE IF EXISTS " + name); });
    QVERIFY2(made.exitCode == 0, qPrintable(made.errorOutput));
    {
        Settings target = existing.targetSettings();
        target.connections.dbDatabase = name;
        Database db;
        QVERIFY2(db.open(targetSpec(target)), qPrintable(db.firstErrorText()));
        const auto count = db.queryValue("SELECT COUNT(*) FROM xdatInspBatch");
        QVERIFY2(count && count->toInt() == 0, qPrintable(db.firstErrorText()));
    }

    const Run again =
        createdb(QStringList{"target", "--postgres", existing.name()} + pgServerArguments());
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.errorOutput.contains("already exists"), qPrintable(again.errorOutput));
}

void TestCreateDb::refusesWhatItCannotCreate_data() {
    QTest::addColumn<QStringList>("arguments"); // "@" stands for a temporary folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // The rows expecting 2 are argument mistakes (unknown type, a PostgreSQL source, no file
    // name); the rows expecting 1 are refused by the tool's own checks.
    QTest::newRow("unknown source type")
        << QStringList{"source", "ACCESS", "@/s.db"} << 2 << "unknown source type \"ACCESS\"";
    QTest::newRow("source on PostgreSQL")
        << QStringList{"source", "KC", "--postgres", "kc"} << 2 << "source databases are SQLite";
    QTest::newRow("missing folder")
        << QStringList{"target", "@/missing/t.db"} << 1 << "does not exist";
    // The name carries a second statement; the tool must reject the whole name rather than run it.
    QTest::newRow("database name with a statement")
        << QStringList{"target", "--postgres", "x; DROP DATABASE postgres"} << 1
        << "is not a plain database name";
    QTest::newRow("no file") << QStringList{"target"} << 2 << "expected";
}

void TestCreateDb::refusesWhatItCannotCreate() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // Every "@" in every argument is replaced.
    arguments.replaceInStrings("@", dir.path());
    const Run run = createdb(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.errorOutput.contains(message), qPrintable(run.errorOutput));
    // A refused run creates nothing in the folder, not even a partial file.
    QVERIFY(QDir(dir.path()).isEmpty());
}

// A half-made file would block the next attempt as "already exists".
void TestCreateDb::leavesNoFileWhenTheScriptFails() {
    // The script's second statement creates table a again, so the script fails after its first
    // statement has run.
    QTemporaryDir schema;
    QVERIFY(QDir(schema.path()).mkpath("target"));
    QFile script(schema.filePath("target/sqlite.sql"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("CREATE TABLE a (x INTEGER);\nCREATE TABLE a (y INTEGER)\n");
    script.close();
    QTemporaryDir dir;
    const Run run = createdb({"--schema-dir", schema.path(), "target", dir.filePath("t.db")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errorOutput.contains("target/sqlite.sql failed"), qPrintable(run.errorOutput));
    // The target file's folder must be empty again after the failure.
    QVERIFY(QDir(dir.path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestCreateDb)
#include "tst_createdb.moc"
