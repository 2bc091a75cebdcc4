#include "CreateDatabase.h"
#include "PgTestDatabase.h"
#include "SchemaFiles.h"
#include "db/Database.h"

#include <QtTest>

using namespace tqc;

// tqc-createdb's PostgreSQL target, named in mixed case: PostgreSQL folds the name, so every step
// (existence test, CREATE, open, DROP) has to use the folded one.
class TestCreatePostgres : public QObject {
    Q_OBJECT
private slots:
    void mixedCaseNameIsCreatedAndKept();
};

void TestCreatePostgres::mixedCaseNameIsCreatedAndKept() {
    TQC_REQUIRE_PG();
    PgTestDatabase existing; // a unique name to build on, and the test login
    QVERIFY2(existing.isReady(), qPrintable(existing.error()));
    const QString name = existing.name() + "_Mixed";
    const PostgresServer server{qEnvironmentVariable("TQC_PG_HOST"),
                                qEnvironmentVariable("TQC_PG_PORT", "5432").toInt(),
                                qEnvironmentVariable("TQC_PG_USER")};
    const QString script = schemaFilePath("target/postgresql.sql");

    Settings settings = existing.targetSettings();
    settings.connections.dbDatabase = "postgres";
    Database maintenance;
    QVERIFY2(maintenance.open(targetSpec(settings)), qPrintable(maintenance.firstErrorText()));
    const auto drop =
        qScopeGuard([&] { maintenance.exec("DROP DATABASE IF EXISTS " + name.toLower()); });

    const QString made = createPostgresDatabase(script, server, name);
    QVERIFY2(made.isEmpty(), qPrintable(made));
    settings.connections.dbDatabase = name.toLower();
    {
        Database created;
        QVERIFY2(created.open(targetSpec(settings)), qPrintable(created.firstErrorText()));
        QCOMPARE(created.queryValue("SELECT COUNT(*) FROM xdatInspBatch")->toInt(), 0);
    }

    const QString again = createPostgresDatabase(script, server, name);
    QVERIFY2(again.contains("already exists; it was left as it is"), qPrintable(again));
}

QTEST_GUILESS_MAIN(TestCreatePostgres)
#include "tst_createpostgres.moc"
