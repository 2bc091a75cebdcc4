/*
 * Checks how failures are classed: those that pass by themselves (a lock, a time-out) against
 * those that lie in the data and will recur. Each case drives a Database into a real failure on
 * SQLite or PostgreSQL, or builds a QODBC error by hand, then asks isTransientFailure, and for
 * ODBC also isDeadlockVictim, about it. The SQLite case needs two connections on one file so that
 * one can hold a lock the other meets. The PostgreSQL case runs behind TQC_REQUIRE_PG.
 */
#include "PgTestDatabase.h"
#include "SqliteTestFile.h"
#include "db/Database.h"
#include "db/TransientFailure.h"

#include <QtTest>

using namespace tqc;

// Failures as the engines really give them: the ones that pass by themselves (a lock, a
// time-out) against the ones that lie in the data and will come back at every try.
class TestTransientFailure : public QObject {
    Q_OBJECT
private slots:
    void sqliteLockPassesAConstraintDoesNot();
    void postgresTimeOutPassesDataDoesNot();
    void odbcNumbersAndStates_data();
    void odbcNumbersAndStates();
};

void TestTransientFailure::sqliteLockPassesAConstraintDoesNot() {
    SqliteTestFile file;
    QVERIFY2(
        file.create(QStringLiteral("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT NOT NULL);")),
        qPrintable(file.error()));
    ConnectionParameters spec = file.spec();
    spec.queryTimeoutSec = 0; // give up on the lock at once
    Database holder;
    Database writer;
    QVERIFY(holder.open(spec));
    QVERIFY(writer.open(spec));

    // The NOT NULL violation comes before any lock is taken, so the refusal can only be the data's
    // own. Trying the same row again fails the same way, so it must not count as transient.
    QVERIFY(!writer.exec(QStringLiteral("INSERT INTO t (k, v) VALUES (1, NULL)")));
    QVERIFY2(!isTransientFailure(writer.lastError()), qPrintable(writer.firstErrorText()));

    // BEGIN EXCLUSIVE on the holder locks the whole file against the writer. The row (1, 'a') is
    // valid, so only the lock can refuse it. The ROLLBACK below releases the lock before the next
    // step.
    QVERIFY(holder.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    QVERIFY(!writer.exec(QStringLiteral("INSERT INTO t (k, v) VALUES (1, 'a')")));
    QVERIFY2(isTransientFailure(writer.lastError()), qPrintable(writer.firstErrorText()));
    QVERIFY(holder.exec(QStringLiteral("ROLLBACK")));

    // A target that cannot be written is the file's fault, not the sample's.
    QVERIFY(writer.exec(QStringLiteral("PRAGMA query_only = 1")));
    // query_only is set on the writer's own connection, so the insert is refused whatever the lock
    // state, and it is still expected to class as transient.
    QVERIFY(!writer.exec(QStringLiteral("INSERT INTO t (k, v) VALUES (1, 'a')")));
    QVERIFY2(isTransientFailure(writer.lastError()), qPrintable(writer.firstErrorText()));
}

void TestTransientFailure::postgresTimeOutPassesDataDoesNot() {
    TQC_REQUIRE_PG();
    PgTestDatabase pg;
    QVERIFY2(pg.isReady(), qPrintable(pg.error()));
    ConnectionParameters spec = pg.spec();
    spec.queryTimeoutSec = 10;
    Database db;
    QVERIFY2(db.open(spec), qPrintable(db.firstErrorText()));
    // The server ends the statement itself, well before the program's own watch would drop it.
    QVERIFY(db.exec(QStringLiteral("SET statement_timeout = 300")));
    QVERIFY(db.exec(QStringLiteral("CREATE TABLE t (v VARCHAR(5) NOT NULL)")));

    // "toolong" has seven characters against VARCHAR(5), so the insert fails on the value itself,
    // whatever the timing.
    QVERIFY(!db.exec(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {QStringLiteral("toolong")}));
    QVERIFY2(!isTransientFailure(db.lastError()), qPrintable(db.firstErrorText()));

    // pg_sleep(2) runs for 2000 ms, well past the 300 ms statement_timeout, so the server cancels
    // it: a failure a later try could pass.
    QVERIFY(!db.exec(QStringLiteral("SELECT pg_sleep(2)")));
    QVERIFY2(isTransientFailure(db.lastError()), qPrintable(db.firstErrorText()));
}

// A number may list several native errors separated by ";". Pairs such as "1222;3621" and
// "3621;1222" expect the same class, so the order does not matter. The query time-out row carries
// number 0, with HYT00 only in its text, and is still expected to pass.
void TestTransientFailure::odbcNumbersAndStates_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("passing");
    QTest::addColumn<bool>("deadlock"); // tried again at once inside the save
    QTest::newRow("deadlock victim") << "1205"
                                     << "Transaction was deadlocked" << true << true;
    QTest::newRow("deadlock victim among others") << "3621;1205"
                                                  << "Transaction was deadlocked" << true << true;
    QTest::newRow("lock time-out among others") << "3621;1222"
                                                << "Lock request time out" << true << false;
    QTest::newRow("lock time-out, then statement terminated")
        << "1222;3621"
        << "Lock request time out period exceeded" << true << false;
    QTest::newRow("duplicate key, then statement terminated")
        << "2627;3621"
        << "Violation of PRIMARY KEY constraint" << false << false;
    QTest::newRow("FreeTDS lost the connection")
        << "20017"
        << "Unexpected EOF from the server" << true << false;
    QTest::newRow("FreeTDS could not write") << "0;20006"
                                             << "Write to the server failed" << true << false;
    QTest::newRow("query time-out") << "0"
                                    << "[unixODBC] HYT00 Query timeout expired" << true << false;
    QTest::newRow("string truncated")
        << "8152"
        << "String or binary data would be truncated" << false << false;
    QTest::newRow("arithmetic overflow") << "220"
                                         << "Arithmetic overflow error" << false << false;
}

// Each row builds the error from the driver name, the number list and the text, and checks both
// classifiers. Only the rows with 1205 expect a deadlock, so a lock time-out (1222) is transient
// but is not tried again at once.
void TestTransientFailure::odbcNumbersAndStates() {
    QFETCH(QString, number);
    QFETCH(QString, description);
    QFETCH(bool, passing);
    QFETCH(bool, deadlock);
    QCOMPARE(isTransientFailure({QStringLiteral("QODBC"), number, description}), passing);
    QCOMPARE(isDeadlockVictim({QStringLiteral("QODBC"), number, description}), deadlock);
}

QTEST_GUILESS_MAIN(TestTransientFailure)
#include "tst_transientfailure.moc"
