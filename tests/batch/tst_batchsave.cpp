/*
 * Tests how a batch saver copies one sample from a source database into target tables on SQLite,
 * native PostgreSQL and PostgreSQL over ODBC. Each test builds a SaveFixture, maps source columns
 * to inspection items, adds samples to the source, calls SaveNewBatch and then reads back the
 * target's batch, value, statistics, machine-run and audit tables. Data-driven tests carry an
 * engine text column, which the OPEN_FIXTURE macro turns into the fixture's engine and reach;
 * non-SQLite rows first pass TQC_REQUIRE_PG. Concurrency tests run extra savers with connections
 * of their own, either on threads or in a forked child that SIGKILL ends at commit. Failure tests
 * add triggers to the target or source so that one step refuses, then check that nothing is half
 * written and that the handled-samples file agrees.
 */
#include "PgTestDatabase.h"
#include "SaveFixture.h"
#include "source/SourceQueries.h"

#include <QSqlDriver>
#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace tqc;

// Registered so that SaveOutcome can be a column type in validationOutcome_data and be read back
// with QFETCH.
Q_DECLARE_METATYPE(tqc::SaveOutcome)

namespace {

// The fixture for a test row; QVERIFY/QSKIP leave the calling test.
#define OPEN_FIXTURE(f, sourceType, engine)                                                        \
    if (engine != QLatin1String("sqlite"))                                                         \
        TQC_REQUIRE_PG();                                                                          \
    SaveFixture f(sourceType,                                                                      \
                  engine == QLatin1String("sqlite") ? Engine::Sqlite : Engine::Postgres,           \
                  engine == QLatin1String("postgresql odbc") ? TargetFixture::Reach::Odbc          \
                                                             : TargetFixture::Reach::Native);      \
    QVERIFY2(f.isReady(), qPrintable(f.error()))

// Reads the tests' fixed "yyyy-MM-dd HH:mm:ss" text as a local date-time. Text in any other shape
// gives an invalid QDateTime.
QDateTime at(const QString& text) {
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Rods (or results) with one measure each.
QList<Columns> rods(const QString& column, const QList<double>& values) {
    // Each value becomes a row of its own that holds only `column`, so rods("Weight", {0.9, 0.91})
    // gives two one-column rows.
    QList<Columns> rows;
    for (double value : values)
        rows.append({{column, value}});
    return rows;
}

// Declares the text column that OPEN_FIXTURE reads. Tests with more columns call this first and
// then add their own columns and rows.
void addEngineColumn() {
    QTest::addColumn<QString>("engine");
}

// One row per target engine, nothing else.
void addEngineRows() {
    addEngineColumn();
    // The row names double as column values. OPEN_FIXTURE compares them with "sqlite" and
    // "postgresql odbc"; any other text means PostgreSQL over a native connection.
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgresql") << "postgresql";
    QTest::newRow("postgresql odbc") << "postgresql odbc";
}

// Passes the driver's value through dateTimeFromDb and formats it in the same shape that at()
// parses, so a stored value can be compared with the text it was written from.
QString stamp(const QVariant& dateTime) {
    return dateTimeFromDb(dateTime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Another relay sharing the fixture's target, source and settings: a saver of its own on
// connections of its own, as a separate program would have. Runs on its own thread.
SaveOutcome saveAsAnotherRelay(SaveFixture& f, const BatchRecord& batch) {
    // New Database objects, so this saver shares no connection or transaction with the fixture.
    // Failing to open either one counts as a failed save.
    Database target;
    Database source;
    if (!target.open(f.target.spec()) || !source.open(f.source.spec()))
        return SaveOutcome::Failed;
    // Its own handled-samples memory, event box and logs, so nothing this relay records reaches
    // f.handled, f.events or f.logs.
    HandledSamples handled;
    EventBox events;
    DiagnosticLogs logs(f.clock);
    // Settings, mapping, type, defaults, workstation and clock come from the fixture, so this
    // saver is set up like f.saver and differs only in its connections and its records.
    BatchSaver saver(f.settings, f.mapping, target, source, f.type, f.defaults, handled, events,
                     logs, f.workstation, f.clock);
    return saver.SaveNewBatch(batch);
}

// Waits (at most a minute) until `sessions` connections to the target wait for a lock.
bool waitForBlockedSessions(Database& observer, int sessions) {
    // 3000 tries with a 20 ms sleep between them make the minute named above; the query's own time
    // adds to that.
    for (int tries = 0; tries < 3000; ++tries) {
        // pg_stat_activity lists the server's sessions. Only sessions on this database whose wait
        // is of the Lock type are counted, so this works on PostgreSQL only.
        const auto waiting = observer.queryValue(
            "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
            "AND wait_event_type = 'Lock'");
        // A failed query gives no value and the loop simply tries again. Reaching `sessions` or
        // more ends the wait with true.
        if (waiting && waiting->toInt() >= sessions)
            return true;
        QThread::msleep(20);
    }
    return false;
}

// The validation test's samples: 1 passes, 2 exceeds Weight's average and maximum limits.
void addValidationSamples(SaveFixture& f, int mode) {
    // Item 1 reads the Weight column. Its average and maximum limits are set as text, the form in
    // which the mapping holds them.
    f.map(1, "Weight", 1);
    f.mapping[0].mapping.AvgH = "0.95";
    f.mapping[0].mapping.MaxH = "1.05";
    // The mode chooses what validation does. The tests use 0 (off, batch kept), 1 (batch deleted)
    // and 2 (batch kept but excluded), as the rows of validationOutcome_data show.
    f.settings.mapping.ValidationMode = qint16(mode);
    // Sample 1 has an average of 0.905 and a maximum of 0.91, both within the limits.
    QVERIFY(f.source.addKcSample(1, at("2024-03-05 14:00:00"), {}, rods("Weight", {0.90, 0.91})));
    // Sample 2 has an average of (0.97 + 1.20 + 1.00) / 3 ≈ 1.057, above 0.95, and a maximum of
    // 1.20, above 1.05, so it breaks both limits.
    QVERIFY(
        f.source.addKcSample(2, at("2024-03-05 14:22:10"), {}, rods("Weight", {0.97, 1.20, 1.00})));
}

// The time of sample 2, the over-limit one. Handled-samples memory is looked up by this value
// after a delete.
const QDateTime OverLimitSample(QDate(2024, 3, 5), QTime(14, 22, 10));

// Where a relay process dies during a save that validation deletes.
enum class KillPoint {
    AtCommit,    // the transaction never commits
    AfterCommit, // it committed; the program never learns so
};

// The SQLite handle of this process's connection to `file`, other than those of `earlier`
// (connection names): the fixture's own connection to the file is inherited by the fork.
sqlite3* sqliteHandleOf(const QString& file, const QStringList& earlier) {
    // A fork copies the parent's connection names together with their handles. Names listed in
    // `earlier` are skipped, so only a connection opened in the child is returned.
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (earlier.contains(name))
            continue;
        // Passing false returns the registered connection without opening it.
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        // A connection matches when its driver is QSQLITE and its database name contains the file.
        // The first match wins.
        if (db.driverName() == "QSQLITE" && db.databaseName().contains(file)) {
            const QVariant handle = db.driver()->handle();
            // For QSQLITE the driver handle is a QVariant holding a sqlite3*. The type-name check
            // guards the cast, and any mismatch falls through to nullptr.
            if (qstrcmp(handle.typeName(), "sqlite3*") == 0)
                return *static_cast<sqlite3* const*>(handle.constData());
        }
    }
    return nullptr;
}

// A relay process of its own (forked), with connections, saver and handled samples file of its
// own, saving `batch` and killed by SIGKILL at `point`. True when it died so.
bool saveKilled(SaveFixture& f, const BatchRecord& batch, const QString& handledFile,
                KillPoint point) {
    // The child runs the whole save and ends only by _exit or SIGKILL. It never returns to the
    // test, so Qt Test's state and the parent's objects are never torn down in it.
    const pid_t child = fork();
    if (child == 0) {
        // Recorded before opening anything, so that sqliteHandleOf can tell the child's new
        // connections from the inherited ones.
        const QStringList inherited = QSqlDatabase::connectionNames();
        Database target;
        Database source;
        sqlite3* handle = nullptr;
        if (target.open(f.target.spec()) && source.open(f.source.spec()))
            handle = sqliteHandleOf(f.target.spec().databaseName, inherited);
        // Exit code 2 means the child could not reach its target handle. The parent then returns
        // false, because no signal ended the child.
        if (!handle)
            _exit(2);
        // The commit hook runs as a transaction is about to commit, so a kill there leaves nothing
        // committed. The WAL hook runs only after the commit has been written to the log.
        if (point == KillPoint::AtCommit)
            sqlite3_commit_hook(
                handle, [](void*) { return raise(SIGKILL); }, nullptr);
        else // called once the commit is in the write-ahead log
            sqlite3_wal_hook(
                handle, [](void*, sqlite3*, const char*, int) { return raise(SIGKILL); }, nullptr);
        // The handled-samples file is shared with the parent by path. Whatever the child wrote
        // there before dying is what the parent reads back.
        HandledSamples handled;
        handled.useFile(handledFile);
        EventBox events;
        DiagnosticLogs logs(f.clock);
        BatchSaver saver(f.settings, f.mapping, target, source, f.type, f.defaults, handled, events,
                         logs, f.workstation, f.clock);
        saver.SaveNewBatch(batch);
        // Exit code 3 means the save finished without reaching a hook, which the parent also
        // reports as false.
        _exit(3); // not killed
    }
    // True only for a child that waitpid reaps and that died by SIGKILL. A failed fork returns -1
    // and gives false.
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}

} // namespace

// Qt Test runs each private slot as a test, and before each test X it runs X_data to build the
// rows that X fetches.
class TestBatchSave : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void machineRunLookup_data();
    void machineRunLookup();
    void relaysSharingAMachineMakeOneRun();
    void aDeadlockVictimIsSavedAtOnce();
    void valueRoundedByItemFormat_data();
    void valueRoundedByItemFormat();
    void failedFormatLookUpFailsSave();
    void neoSourceIdAndCounters_data();
    void neoSourceIdAndCounters();
    void sodimRowsReservedAfterSave();
    void setReservedFlagMarksWholeSample();
    void failureInsideSaveLeavesNothing_data();
    void failureInsideSaveLeavesNothing();
    void insertWithoutKeyFailsSave_data();
    void insertWithoutKeyFailsSave();
    void reservationFailureAfterCommitIsReported();
    void statisticsRows_data();
    void statisticsRows();
    void itemsWithoutValues_data();
    void itemsWithoutValues();
    void unknownProductWithNothingMeasured_data();
    void unknownProductWithNothingMeasured();
    void valuesThatAreNotNumbersAreLeftOut_data();
    void valuesThatAreNotNumbersAreLeftOut();
    void failedStatisticsAreLoggedByTheirModule();
    void itemMappedTwiceGetsOneStatisticsRow();
    void validationOutcome_data();
    void validationOutcome();
    void failureAfterValidationDeleteLeavesNothing_data();
    void failureAfterValidationDeleteLeavesNothing();
    void deletedSampleStaysHandledAfterRestart();
    void validationDeleteSurvivesKill();
    void tagsStoredExactly();
    void stepRowsLabelled();
};

void TestBatchSave::initTestCase() {
    // A zone away from UTC, so that a shifted date-time shows.
    qputenv("TZ", "Asia/Kolkata");
    // tzset makes the C library take up the new TZ at once, before any local-time conversion. A
    // zone 5:30 from UTC then makes an offset applied twice, or not at all, show in the compared
    // text.
    tzset();
}

// Each row saves a second sample after a first one at 2024-03-05 14:22:10. It states whether both
// batches share one machine run, and what that run's dtLast is afterwards.
void TestBatchSave::machineRunLookup_data() {
    addEngineColumn();
    QTest::addColumn<QString>("secondTime");
    QTest::addColumn<QDateTime>("secondActivation");
    QTest::addColumn<bool>("sameRun");
    QTest::addColumn<QString>("lastTime"); // the second batch's run's dtLast
    const QDateTime activation(QDate(2024, 1, 10), QTime(6, 0));
    for (const char* engine : {"sqlite", "postgresql", "postgresql odbc"}) {
        QTest::addRow("%s same day and activation", engine)
            << engine << "2024-03-05 23:59:59" << activation << true << "2024-03-05 23:59:59";
        // 09:00 is earlier than the first sample's 14:22:10, so dtLast stays at 14:22:10. The run
        // keeps its newest batch's date, not the date of the batch saved last.
        QTest::addRow("%s same run, an earlier sample saved later", engine)
            << engine << "2024-03-05 09:00:00" << activation << true << "2024-03-05 14:22:10";
        // Midnight starts the next day, so the second batch opens a run of its own.
        QTest::addRow("%s next day", engine)
            << engine << "2024-03-06 00:00:00" << activation << false << "2024-03-06 00:00:00";
        // The day is the same, but an activation one hour later than the first batch's splits the
        // run.
        QTest::addRow("%s new activation", engine)
            << engine << "2024-03-05 15:00:00" << activation.addSecs(3600) << false
            << "2024-03-05 15:00:00";
    }
}

// Saves two KC samples and checks whether the second joins the first's machine run, as the row's
// sameRun says, and what that run records.
void TestBatchSave::machineRunLookup() {
    QFETCH(QString, engine);
    QFETCH(QString, secondTime);
    QFETCH(QDateTime, secondActivation);
    QFETCH(bool, sameRun);
    QFETCH(QString, lastTime);
    OPEN_FIXTURE(f, "KC", engine);
    f.map(1, "Weight", 1);
    QVERIFY(f.source.addKcSample(1, at("2024-03-05 14:22:10"), {}, rods("Weight", {0.9})));
    QVERIFY(f.source.addKcSample(2, at(secondTime), {}, rods("Weight", {0.8})));

    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:22:10")), SaveOutcome::Saved);
    const qint32 firstBatch = f.saver.LastBatchID();
    const QVariant firstRun =
        f.targetValue("SELECT kcRun FROM xdatInspBatch WHERE kcInspBatch = ?", {firstBatch});
    // The run date is the batch's day at midnight and the report date is one second later. The
    // activation comes from the fixture's defaults.
    QCOMPARE(stamp(f.targetValue("SELECT dtRunDate FROM xdatMachineRun")), "2024-03-05 00:00:00");
    QCOMPARE(stamp(f.targetValue("SELECT dtRepDate FROM xdatMachineRun")), "2024-03-05 00:00:01");
    QCOMPARE(stamp(f.targetValue("SELECT dtActivation FROM xdatMachineRun")),
             "2024-01-10 06:00:00");
    // The first run takes the profile of the first batch's product. The later check expects 43
    // once product P2 is saved into the same run.
    QCOMPARE(f.targetValue("SELECT kcProfile FROM xdatMachineRun").toInt(), 42);

    // Changing the defaults after the first save affects only the next save. The "new activation"
    // row uses this to force a second run.
    f.defaults.MachineActivation = secondActivation;
    f.defaults.DefaultProductDesc = "Slim";
    BatchRecord second = f.record(2, secondTime);
    second.kcProduct = "P2";
    QCOMPARE(f.saver.SaveNewBatch(second), SaveOutcome::Saved);
    const QVariant secondRun = f.targetValue(
        "SELECT kcRun FROM xdatInspBatch WHERE kcInspBatch = ?", {f.saver.LastBatchID()});

    // When the runs match, both intSamples queries read the same row and see 2. Otherwise each run
    // counted one batch.
    QCOMPARE(secondRun == firstRun, sameRun);
    QCOMPARE(f.targetCount("xdatMachineRun"), sameRun ? 1 : 2);
    QCOMPARE(
        f.targetValue("SELECT intSamples FROM xdatMachineRun WHERE kcRun = ?", {secondRun}).toInt(),
        sameRun ? 2 : 1);
    QCOMPARE(
        f.targetValue("SELECT intSamples FROM xdatMachineRun WHERE kcRun = ?", {firstRun}).toInt(),
        sameRun ? 2 : 1);
    // The run follows the batch saved last, and its newest batch's date.
    QCOMPARE(f.targetValue("SELECT kcProduct FROM xdatMachineRun WHERE kcRun = ?", {secondRun})
                 .toString(),
             "P2");
    QCOMPARE(
        f.targetValue("SELECT kcProfile FROM xdatMachineRun WHERE kcRun = ?", {secondRun}).toInt(),
        43);
    QCOMPARE(stamp(f.targetValue("SELECT dtLast FROM xdatMachineRun WHERE kcRun = ?", {secondRun})),
             lastTime);
    // Repeats the fixture's own readiness check after the saves, with its error text if it fails.
    QVERIFY2(f.isReady(), qPrintable(f.error()));
}

// Another transaction holds what the save needs next and then waits for the run the save holds:
// the server ends the save's transaction as the deadlock's victim, and the save is tried again
// at once instead of waiting for the next cycle.
void TestBatchSave::aDeadlockVictimIsSavedAtOnce() {
    // PostgreSQL only: this test needs the server's lock waits and deadlock detection.
    TQC_REQUIRE_PG();
    SaveFixture f("KC", Engine::Postgres);
    QVERIFY2(f.isReady(), qPrintable(f.error()));
    f.map(1, "Weight", 1);
    QVERIFY(f.source.addKcSample(1, at("2024-03-05 14:00:00"), {}, rods("Weight", {0.9})));
    QVERIFY(f.source.addKcSample(2, at("2024-03-05 14:01:00"), {}, rods("Weight", {0.8})));
    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:00:00")), SaveOutcome::Saved);
    // The run row the second save will update. The gate thread later asks for a row lock on it.
    const QVariant kcRun = f.targetValue("SELECT kcRun FROM xdatMachineRun");

    // statisticsLocked lets the main thread start the save only once the gate holds its table
    // lock, or has given up. gateWasBlocked records that the save really waited on that lock.
    std::atomic<bool> statisticsLocked{false};
    std::atomic<bool> gateWasBlocked{false};
    std::thread gate([&f, &statisticsLocked, &gateWasBlocked, kcRun] {
        Database other;
        if (!other.open(f.target.spec()) || !other.begin() ||
            !other.exec("SET LOCAL deadlock_timeout = '30s'") || // the save finds the deadlock
            !other.exec("LOCK TABLE xdatInspBatchStat IN SHARE MODE")) {
            // The flag is set on failure too, so the main thread's wait loop cannot spin forever.
            // gateWasBlocked then stays false and the test fails.
            statisticsLocked = true;
            return;
        }
        statisticsLocked = true;
        Database observer;
        // The one blocked session expected here is the save, waiting on the statistics table.
        gateWasBlocked = observer.open(f.target.spec()) && waitForBlockedSessions(observer, 1);
        // Waits for the run row the save holds, until the server ends the save's transaction.
        other.queryValue("SELECT kcRun FROM xdatMachineRun WHERE kcRun = ? FOR UPDATE", {kcRun});
        // Once the server has ended the save's transaction, the gate gets the row and commits,
        // which frees the table for the save's retry.
        other.commit();
    });
    while (!statisticsLocked)
        QThread::msleep(10);
    // Runs on the main thread while the gate holds its lock. The save must retry by itself and
    // return Saved from this single call.
    const SaveOutcome outcome = f.saver.SaveNewBatch(f.record(2, "2024-03-05 14:01:00"));
    gate.join();

    // Two batch rows and intSamples 2 show that the retried save counted the run once, not once
    // per attempt.
    QVERIFY(gateWasBlocked);
    QCOMPARE(outcome, SaveOutcome::Saved);
    QCOMPARE(f.targetCount("xdatInspBatch"), 2);
    QCOMPARE(f.targetValue("SELECT intSamples FROM xdatMachineRun").toInt(), 2);
}

void TestBatchSave::relaysSharingAMachineMakeOneRun() {
    TQC_REQUIRE_PG();
    SaveFixture f("KC", Engine::Postgres);
    QVERIFY2(f.isReady(), qPrintable(f.error()));
    f.map(1, "Weight", 1);
    // Eight savers, each with its own connections, save one sample each. The samples are one
    // second apart, from 14:00:01 to 14:00:08.
    constexpr int Relays = 8;
    const QDateTime first = at("2024-03-05 14:00:00");
    for (int i = 1; i <= Relays; ++i)
        QVERIFY(f.source.addKcSample(i, first.addSecs(i), {}, rods("Weight", {0.9})));

    // The run table is locked while every relay reaches its look for the run; then all of them
    // look, add and count at the same moment.
    Database gate;
    // ACCESS EXCLUSIVE blocks even reads of the run table, so each relay stops at its first query
    // of it until the gate commits.
    QVERIFY(gate.open(f.target.spec()) && gate.begin());
    QVERIFY(gate.exec("LOCK TABLE xdatMachineRun IN ACCESS EXCLUSIVE MODE"));
    std::atomic<int> saved{0};
    std::vector<std::thread> relays;
    for (int i = 1; i <= Relays; ++i) {
        // Each thread captures its own copy of the batch by value. Only f is shared by reference.
        const BatchRecord batch = f.record(i, dateTimeToDb(first.addSecs(i)));
        relays.emplace_back([&f, &saved, batch] {
            if (saveAsAnotherRelay(f, batch) == SaveOutcome::Saved)
                ++saved;
        });
    }
    // The fixture's own target connection serves as the observer. The relays are released only
    // when all eight are blocked, so their run lookups race.
    const bool allWaiting = waitForBlockedSessions(f.target.db(), Relays);
    QVERIFY(gate.commit());
    // The threads are joined before any check of this test can leave it, since a std::thread that
    // is still joinable when destroyed ends the program.
    for (std::thread& relay : relays)
        relay.join();
    QVERIFY(allWaiting);

    QCOMPARE(saved.load(), Relays);
    QCOMPARE(f.targetCount("xdatInspBatch"), Relays);
    // A single run row counting all eight samples, with dtLast at the newest time, 14:00:08, shows
    // the concurrent saves neither made a run each nor lost a count.
    QCOMPARE(f.targetCount("xdatMachineRun"), 1);
    QCOMPARE(f.targetValue("SELECT intSamples FROM xdatMachineRun").toInt(), Relays);
    QCOMPARE(stamp(f.targetValue("SELECT dtLast FROM xdatMachineRun")),
             dateTimeToDb(first.addSecs(Relays)));
    QVERIFY2(f.isReady(), qPrintable(f.error()));
}

void TestBatchSave::valueRoundedByItemFormat_data() {
    addEngineColumn();
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("conv");
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("stored");
    for (const char* engine : {"sqlite", "postgresql", "postgresql odbc"}) {
        // 12.3456 rounded to two decimals gives 12.35.
        QTest::addRow("%s two decimals", engine) << engine << 12.3456 << "1"
                                                 << "0.00" << 12.35;
        // A conversion factor of "0" is taken as 1, which leaves 2.5 unchanged.
        QTest::addRow("%s factor 0 means 1", engine) << engine << 2.5 << "0"
                                                     << "0.00" << 2.5;
        // 0.71234 × 1000 = 712.34, and one decimal gives 712.3.
        QTest::addRow("%s converted, one decimal", engine) << engine << 0.71234 << "1000"
                                                           << "0.0" << 712.3;
        // An empty format falls back to 0.00. The double nearest 1.005 lies just below it, so
        // storing 1.01 shows the rounding does not simply round that double down.
        QTest::addRow("%s no format: 0.00", engine) << engine << 1.005 << "1"
                                                    << "" << 1.01;
    }
}

// The stored value and the statistics mean both use the rounded figure, and the single value is
// not excluded.
void TestBatchSave::valueRoundedByItemFormat() {
    QFETCH(double, value);
    QFETCH(QString, conv);
    QFETCH(QString, format);
    QFETCH(double, stored);
    QFETCH(QString, engine);
    OPEN_FIXTURE(f, "KC", engine);
    f.map(1, "Weight", 1, conv, format);
    QVERIFY(f.source.addKcSample(1, at("2024-03-05 14:22:10"), {}, rods("Weight", {value})));

    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:22:10")), SaveOutcome::Saved);

    QCOMPARE(f.targetValue("SELECT InspValue FROM xdatInspBatchIndv").toDouble(), stored);
    QCOMPARE(f.targetValue("SELECT ynExclude FROM xdatInspBatchIndv").toInt(), 0);
    QCOMPARE(f.targetValue("SELECT Mean FROM xdatInspBatchStat").toDouble(), stored);
}

// An unreadable item table is not "no format": rounding by "0.00" would lose the third decimal.
void TestBatchSave::failedFormatLookUpFailsSave() {
    OPEN_FIXTURE(f, "KC", QString("sqlite"));
    f.map(1, "Weight", 1, "1", "0.000");
    QVERIFY(f.source.addKcSample(1, at("2024-03-05 14:22:10"), {}, rods("Weight", {0.9125})));
    // Renaming the item table makes the format lookup fail while the rest of the target stays
    // usable.
    QVERIFY(f.targetExec("ALTER TABLE xlutInspItem RENAME TO xlutInspItemMoved"));

    // The save fails before writing anything, and the event text names the table it could not
    // read.
    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:22:10")), SaveOutcome::Failed);

    QCOMPARE(f.targetCount("xdatInspBatch"), 0);
    QCOMPARE(f.targetCount("xdatInspBatchIndv"), 0);
    QVERIFY2(f.events.text().contains("xlutInspItem"), qPrintable(f.events.text()));
}

// For NEO, intSourceID is the save time's hhmmss read as a number. 14:30:05 gives 143005, and
// 09:05:07 gives 90507 with no leading zero.
void TestBatchSave::neoSourceIdAndCounters_data() {
    QTest::addColumn<QTime>("savedAt");
    QTest::addColumn<int>("intSourceID");
    QTest::newRow("afternoon") << QTime(14, 30, 5) << 143005;
    QTest::newRow("leading zero dropped") << QTime(9, 5, 7) << 90507;
}

void TestBatchSave::neoSourceIdAndCounters() {
    QFETCH(QTime, savedAt);
    QFETCH(int, intSourceID);
    OPEN_FIXTURE(f, "NEO", QString("sqlite"));
    f.map(1, "Length", 1, "1", "0.0");
    // Results stored out of their time order: the counter follows Created.
    QVERIFY(f.source.addNeoBatch("B-0001", at("2024-03-05 08:00:00"), "M7",
                                 {{{"Length", 70.2}, {"Created", at("2024-03-05 08:00:20")}},
                                  {{"Length", 70.1}, {"Created", at("2024-03-05 08:00:10")}},
                                  {{"Length", 70.3}, {"Created", at("2024-03-05 08:00:30")}}}));
    // The fixture clock sets the save time, which is what intSourceID comes from.
    f.clock.setNow(QDateTime(QDate(2024, 3, 5), savedAt));
    // The batch is named by AltSourceID, matching the NEO batch added above, with SourceID 0.
    BatchRecord batch = f.record(0, "2024-03-05 08:00:00");
    batch.AltSourceID = "B-0001";

    QCOMPARE(f.saver.SaveNewBatch(batch), SaveOutcome::Saved);

    QCOMPARE(f.targetValue("SELECT intSourceID FROM xdatInspBatch").toInt(), intSourceID);
    const auto values = f.target.db().query(
        "SELECT InspCounter, InspValue FROM xdatInspBatchIndv ORDER BY InspCounter");
    QVERIFY(values);
    QCOMPARE(values->size(), 3);
    // The counters 1 to 3 follow Created: 08:00:10 holds 70.1, 08:00:20 holds 70.2 and 08:00:30
    // holds 70.3. QCOMPARE on doubles allows for the tiny error in 70.1 + 0.1 * i.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(values->at(i).value(0).toInt(), i + 1);
        QCOMPARE(values->at(i).value(1).toDouble(), 70.1 + 0.1 * i);
    }
}

// Saving SODIM sample 123 marks its three rows as taken in the source and leaves sample 124's two
// rows alone.
void TestBatchSave::sodimRowsReservedAfterSave() {
    OPEN_FIXTURE(f, "SODIM", QString("sqlite"));
    f.map(1, "Weight", 1);
    QVERIFY(f.source.addSodimSample(123, at("2024-03-05 14:22:10"), {},
                                    rods("Weight", {0.9, 0.91, 0.92})));
    QVERIFY(
        f.source.addSodimSample(124, at("2024-03-05 14:25:00"), {}, rods("Weight", {0.8, 0.81})));

    QCOMPARE(f.saver.SaveNewBatch(f.record(123, "2024-03-05 14:22:10")), SaveOutcome::Saved);

    QCOMPARE(f.sourceValue("SELECT COUNT(*) FROM QualityTests WHERE ReservedCounter = 123 AND "
                           "ReservedFlag = 1")
                 .toInt(),
             3);
    QCOMPARE(f.sourceValue("SELECT COUNT(*) FROM QualityTests WHERE ReservedFlag = 1").toInt(), 3);
    // A single row for sample 124, which has two rods, shows the scan yields one row per waiting
    // sample and none for 123.
    const SourceQuery scan = ScanQuery(f.type, f.source.db().dialect());
    const auto samples = f.source.db().query(scan.sql, scan.values);
    QVERIFY(samples);
    QCOMPARE(samples->size(), 1);
    QCOMPARE(samples->first().value("ReservedCounter").toInt(), 124);
}

void TestBatchSave::setReservedFlagMarksWholeSample() {
    OPEN_FIXTURE(f, "SODIM", QString("sqlite"));
    QVERIFY(f.source.addSodimSample(123, at("2024-03-05 14:22:10"), {},
                                    rods("Weight", {0.9, 0.91, 0.92})));
    QVERIFY(f.source.addSodimSample(124, at("2024-03-05 14:25:00"), {}, rods("Weight", {0.8})));
    // Makes a partly flagged sample. SetReservedFlag(123) must still leave every row of 123
    // flagged and no row of sample 124.
    QVERIFY(f.sourceExec("UPDATE QualityTests SET ReservedFlag = 1 WHERE RodID = 2"));

    QVERIFY(f.saver.SetReservedFlag(123));
    QVERIFY(f.saver.SetReservedFlag(999)); // no rows: nothing changes

    QCOMPARE(f.sourceValue("SELECT COUNT(*) FROM QualityTests WHERE ReservedFlag = 1").toInt(), 3);
    QCOMPARE(
        f.sourceValue("SELECT ReservedFlag FROM QualityTests WHERE ReservedCounter = 124").toInt(),
        0);
}

void TestBatchSave::failureInsideSaveLeavesNothing_data() {
    addEngineRows();
}

void TestBatchSave::failureInsideSaveLeavesNothing() {
    QFETCH(QString, engine);
    OPEN_FIXTURE(f, "SODIM", engine);
    // The message log is switched on so that the failure row checked below is recorded.
    f.settings.misc.DebugWindow = true;
    f.logs.setEnabled(true);
    f.map(1, "Weight", 1);
    f.map(2, "Length", 2);
    // Each rod gets both a Weight and a Length of 84.0, so a sample has two values per rod.
    const auto weighedAndMeasured = [](const QList<double>& weights) {
        QList<Columns> rows = rods("Weight", weights);
        for (Columns& row : rows)
            row.insert("Length", 84.0);
        return rows;
    };
    QVERIFY(f.source.addSodimSample(1, at("2024-03-05 14:00:00"), {},
                                    weighedAndMeasured({0.9, 0.91, 0.92})));
    QVERIFY(f.source.addSodimSample(2, at("2024-03-05 14:22:10"), {},
                                    weighedAndMeasured({0.8, 0.81, 0.82, 0.83})));
    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:00:00")), SaveOutcome::Saved);

    // The target refuses the seventh value of a batch: sample 1 has six, sample 2 eight.
    if (engine == "sqlite") {
        // In SQLite the trigger aborts the insert with the given message once the batch already
        // has six values.
        QVERIFY(f.targetExec("CREATE TRIGGER refuse_seventh BEFORE INSERT ON xdatInspBatchIndv "
                             "WHEN (SELECT COUNT(*) FROM xdatInspBatchIndv "
                             "WHERE kcInspBatch = NEW.kcInspBatch) >= 6 "
                             "BEGIN SELECT RAISE(ABORT, 'seventh value refused'); END"));
    } else {
        // PostgreSQL needs a plpgsql function for the trigger body. RAISE EXCEPTION aborts the
        // statement and, with it, the save's transaction.
        QVERIFY(f.targetExec("CREATE FUNCTION refuse_seventh() RETURNS trigger AS $$ BEGIN "
                             "IF (SELECT COUNT(*) FROM xdatInspBatchIndv "
                             "WHERE kcInspBatch = NEW.kcInspBatch) >= 6 THEN "
                             "RAISE EXCEPTION 'seventh value refused'; END IF; RETURN NEW; "
                             "END $$ LANGUAGE plpgsql"));
        QVERIFY(f.targetExec("CREATE TRIGGER refuse_seventh BEFORE INSERT ON xdatInspBatchIndv "
                             "FOR EACH ROW EXECUTE FUNCTION refuse_seventh()"));
    }
    const BatchRecord second = f.record(2, "2024-03-05 14:22:10");
    // Sample 2 reaches its seventh value and fails.
    QCOMPARE(f.saver.SaveNewBatch(second), SaveOutcome::Failed);

    // The failed save rolled back its batch row, values, statistics and run recount. Everything
    // still reflects sample 1 alone, and sample 2's four source rows stay unflagged.
    QCOMPARE(f.targetCount("xdatInspBatch"), 1);
    QCOMPARE(f.targetCount("xdatMachineRun"), 1);
    QCOMPARE(f.targetValue("SELECT intSamples FROM xdatMachineRun").toInt(), 1);
    QCOMPARE(stamp(f.targetValue("SELECT dtLast FROM xdatMachineRun")), "2024-03-05 14:00:00");
    QCOMPARE(f.targetCount("xdatInspBatchIndv"), 6);
    QCOMPARE(f.targetCount("xdatInspBatchStat"), 2);
    QCOMPARE(f.sourceValue("SELECT COUNT(*) FROM QualityTests WHERE ReservedCounter = 2 "
                           "AND ReservedFlag = 0")
                 .toInt(),
             4);
    QVERIFY2(f.events.text().contains("Sample 2 failed, nothing saved: "),
             qPrintable(f.events.text()));
    QVERIFY(f.events.text().contains("seventh value refused"));
    // One message-log row, from the step that failed.
    QCOMPARE(f.logs.messageLog().size(), 1);
    QCOMPARE(f.logs.messageLog().rows().first().form, "frmMain");
    // PostgreSQL writes the last values with the statistics and the recount, in one statement.
    QCOMPARE(f.logs.messageLog().rows().first().procedure,
             engine == "sqlite" ? "SaveIndv" : "SaveNewBatch");

    // Once the cause is gone the same sample is saved whole.
    QVERIFY(f.targetExec("DROP TRIGGER refuse_seventh" +
                         QString(engine == "sqlite" ? "" : " ON xdatInspBatchIndv")));
    // Saving the same record again now succeeds with all eight values and both statistics rows,
    // and every source row is taken.
    QCOMPARE(f.saver.SaveNewBatch(second), SaveOutcome::Saved);
    QCOMPARE(f.targetCount("xdatInspBatch"), 2);
    QCOMPARE(f.targetValue("SELECT intSamples FROM xdatMachineRun").toInt(), 2);
    QCOMPARE(f.targetCount("xdatInspBatchIndv WHERE kcInspBatch = ?", {f.saver.LastBatchID()}), 8);
    QCOMPARE(f.targetCount("xdatInspBatchStat WHERE kcInspBatch = ?", {f.saver.LastBatchID()}), 2);
    QCOMPARE(f.sourceValue("SELECT COUNT(*) FROM QualityTests WHERE ReservedFlag = 0").toInt(), 0);
}

// Each engine over a native connection, once for each of the two tables whose insert must return a
// generated key.
void TestBatchSave::insertWithoutKeyFailsSave_data() {
    addEngineColumn();
    QTest::addColumn<QString>("table");
    for (const char* engine : {"sqlite", "postgresql"})
        for (const char* table : {"xdatMachineRun", "xdatInspBatch"})
            QTest::addRow("%s %s", engine, table) << engine << table;
}

// An insert that a trigger silently drops returns no key: the save must not go on under key 0.
void TestBatchSave::insertWithoutKeyFailsSave() {
    QFETCH(QString, engine);
    QFETCH(QString, table);
    OPEN_FIXTURE(f, "KC", engine);
    f.map(1, "Weight", 1);
    QVERIFY(f.source.addKcSample(1, at("2024-03-05 14:22:10"), {}, rods("Weight", {0.9, 0.91})));
    // RAISE(IGNORE) skips the row without an error, so the insert statement succeeds yet adds
    // nothing.
    if (engine == "sqlite") {
        QVERIFY(f.targetExec(QString("CREATE TRIGGER drop_row BEFORE INSERT ON %1 "
                                     "BEGIN SELECT RAISE(IGNORE); END")
                                 .arg(table)));
    } else {
        // In PostgreSQL a BEFORE trigger that returns NULL skips the row, again without an error.
        QVERIFY(f.targetExec("CREATE FUNCTION drop_row() RETURNS trigger AS $$ BEGIN "
                             "RETURN NULL; END $$ LANGUAGE plpgsql"));
        QVERIFY(f.targetExec(QString("CREATE TRIGGER drop_row BEFORE INSERT ON %1 "
                                     "FOR EACH ROW EXECUTE FUNCTION drop_row()")
                                 .arg(table)));
    }

    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:22:10")), SaveOutcome::Failed);

    // LastBatchID stays 0 and none of the four written tables has a row, so the failure is caught
    // before a later insert uses a key.
    QCOMPARE(f.saver.LastBatchID(), 0);
    for (const char* written :
         {"xdatMachineRun", "xdatInspBatch", "xdatInspBatchIndv", "xdatInspBatchStat"})
        QCOMPARE(f.targetCount(written), 0);
    QVERIFY2(f.events.text().contains("No generated key returned for " + table),
             qPrintable(f.events.text()));
}

void TestBatchSave::reservationFailureAfterCommitIsReported() {
    OPEN_FIXTURE(f, "SODIM", QString("sqlite"));
    f.map(1, "Weight", 1);
    QVERIFY(f.source.addSodimSample(7, at("2024-03-05 14:22:10"), {}, rods("Weight", {0.9, 0.91})));
    // Any update of the source rows aborts, so reserving them fails only after the target has
    // committed.
    QVERIFY(f.sourceExec("CREATE TRIGGER station_locked BEFORE UPDATE ON QualityTests "
                         "BEGIN SELECT RAISE(ABORT, 'station busy'); END"));

    // The outcome is still Saved because the target holds the batch. The reservation failure is
    // reported in the events, and both source rows stay unflagged.
    QCOMPARE(f.saver.SaveNewBatch(f.record(7, "2024-03-05 14:22:10")), SaveOutcome::Saved);

    QCOMPARE(f.targetCount("xdatInspBatch"), 1);
    QCOMPARE(f.sourceValue("SELECT COUNT(*) FROM QualityTests WHERE ReservedFlag = 0").toInt(), 2);
    QVERIFY2(f.events.text().contains(
                 QString("Batch %1 saved, but the source rows of sample 7 could not be marked as "
                         "taken: ")
                     .arg(f.saver.LastBatchID())),
             qPrintable(f.events.text()));
}

void TestBatchSave::statisticsRows_data() {
    addEngineRows();
}

void TestBatchSave::statisticsRows() {
    QFETCH(QString, engine);
    OPEN_FIXTURE(f, "KC", engine);
    f.map(1, "Weight", 1);
    QVERIFY(
        f.source.addKcSample(1, at("2024-03-05 14:22:10"), {}, rods("Weight", {10.1, 10.3, 10.2})));

    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:22:10")), SaveOutcome::Saved);

    const auto rows =
        f.target.db().query("SELECT kcInspItem, Minimum, Maximum, Mean, SD, CoV, Rng, "
                            "intSize FROM xdatInspBatchStat");
    QVERIFY(rows);
    QCOMPARE(rows->size(), 1);
    const QSqlRecord& stats = rows->first();
    QCOMPARE(stats.value(0).toInt(), 1);
    // For 10.1, 10.3 and 10.2 the expected figures are: min 10.10, max 10.30, mean 10.20, SD 0.10
    // (squares 0.01 + 0.01 + 0 over n − 1 = 2), CoV 0.10 / 10.20 × 100 ≈ 0.98 and range 0.20. A
    // fuzzy compare with 0.98 holds only if the stored figures are rounded to two decimals.
    const QList<double> expected{10.10, 10.30, 10.20, 0.10, 0.98, 0.20};
    for (int column = 1; column <= 6; ++column)
        QCOMPARE(stats.value(column).toDouble(), expected[column - 1]);
    // intSize is the number of values, and the batch's intBatchSize takes the same 3.
    QCOMPARE(stats.value(7).toInt(), 3);
    QCOMPARE(f.targetValue("SELECT intBatchSize FROM xdatInspBatch").toInt(), 3);
}

void TestBatchSave::itemsWithoutValues_data() {
    // counts[i] is how many of the three rods have a value for item i + 1; the other rods hold
    // NULL.
    QTest::addColumn<QList<int>>("counts"); // values of mapping rows 1..3 (Weight, Circ., Length)
    QTest::addColumn<QList<int>>("statItems");
    QTest::addColumn<QVariant>("batchSize"); // null: not written
    QTest::addColumn<int>("exType");         // Length has MaxH 84.15; validation excludes
    // The third item's values are 84.0, 84.1 and 84.2. With three of them the maximum is 84.2,
    // above 84.15, so validation excludes the batch (ExType 1); with two the maximum is 84.1 and
    // ExType stays 0.
    QTest::newRow("every item measured")
        << QList<int>{3, 3, 3} << QList<int>{1, 2, 3} << QVariant(3) << 1;
    QTest::newRow("middle item not measured: the last is still checked")
        << QList<int>{3, 0, 3} << QList<int>{1, 3} << QVariant(3) << 1;
    // The last item has no values, so the batch size is the second item's 2.
    QTest::newRow("last item not measured: size of the last with values")
        << QList<int>{3, 2, 0} << QList<int>{1, 2} << QVariant(2) << 0;
    QTest::newRow("first item not measured")
        << QList<int>{0, 3, 2} << QList<int>{2, 3} << QVariant(2) << 0;
    // With no item measured there are no statistics rows, and intBatchSize is left NULL.
    QTest::newRow("nothing measured: no size")
        << QList<int>{0, 0, 0} << QList<int>{} << QVariant() << 0;
}

// A measure the instrument did not take (NULL in every row) must not hide the items after it.
void TestBatchSave::itemsWithoutValues() {
    QFETCH(QList<int>, counts);
    QFETCH(QList<int>, statItems);
    QFETCH(QVariant, batchSize);
    QFETCH(int, exType);
    OPEN_FIXTURE(f, "KC", QString("sqlite"));
    // Three source columns mapped in order to items 1 to 3.
    const QStringList fields{"Weight", "Size", "PD"};
    const QList<double> first{0.9, 24.5, 84.0};
    for (int row = 0; row < 3; ++row)
        f.map(row + 1, fields[row], qint16(row + 1));
    // Only the third item gets a limit, and mode 2 excludes rather than deletes, so the batch row
    // is always there to read.
    f.mapping[2].mapping.MaxH = "84.15";
    f.settings.mapping.ValidationMode = 2;
    QList<Columns> rows(3);
    for (int rod = 0; rod < 3; ++rod)
        for (int item = 0; item < 3; ++item)
            rows[rod].insert(fields[item],
                             rod < counts[item] ? QVariant(first[item] + 0.1 * rod) : QVariant());
    QVERIFY(f.source.addKcSample(1, at("2024-03-05 14:22:10"), {}, rows));

    // Saved and Excluded are both accepted; only Failed ends the test here.
    QVERIFY(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:22:10")) != SaveOutcome::Failed);

    const auto stats =
        f.target.db().query("SELECT kcInspItem, intSize FROM xdatInspBatchStat ORDER BY 1");
    QVERIFY(stats);
    QList<int> items;
    for (const QSqlRecord& row : *stats) {
        items << row.value(0).toInt();
        // Each statistics row's size must equal that item's count, so a NULL-only item gets no row
        // and does not shift the later ones.
        QCOMPARE(row.value(1).toInt(), counts[row.value(0).toInt() - 1]);
    }
    QCOMPARE(items, statItems);
    const QVariant size = f.targetValue("SELECT intBatchSize FROM xdatInspBatch");
    QCOMPARE(size.isNull(), batchSize.isNull());
    if (!batchSize.isNull())
        QCOMPARE(size.toInt(), batchSize.toInt());
    QCOMPARE(f.targetValue("SELECT ExType FROM xdatInspBatch").toInt(), exType);
}

void TestBatchSave::unknownProductWithNothingMeasured_data() {
    addEngineRows();
}

// Profile 0, no size and no statistics, and the run still counts the batch.
void TestBatchSave::unknownProductWithNothingMeasured() {
    QFETCH(QString, engine);
    OPEN_FIXTURE(f, "KC", engine);
    f.map(1, "Weight", 1);
    // One rod whose Weight is NULL, so the sample has no value at all.
    QVERIFY(f.source.addKcSample(1, at("2024-03-05 14:22:10"), {}, {{{"Weight", QVariant()}}}));
    BatchRecord batch = f.record(1, "2024-03-05 14:22:10");
    // A product code that the target's products do not include.
    batch.kcProduct = "NOT-LISTED";

    QCOMPARE(f.saver.SaveNewBatch(batch), SaveOutcome::Saved);

    QCOMPARE(f.targetValue("SELECT kcProfile FROM xdatInspBatch").toInt(), 0);
    QVERIFY(f.targetValue("SELECT intBatchSize FROM xdatInspBatch").isNull());
    QCOMPARE(f.targetCount("xdatInspBatchIndv"), 0);
    QCOMPARE(f.targetCount("xdatInspBatchStat"), 0);
    QCOMPARE(f.targetValue("SELECT kcProfile FROM xdatMachineRun").toInt(), 0);
    QCOMPARE(f.targetValue("SELECT intSamples FROM xdatMachineRun").toInt(), 1);
}

void TestBatchSave::valuesThatAreNotNumbersAreLeftOut_data() {
    QTest::addColumn<QStringList>("workOrders"); // the text mapped as item 2, rod by rod
    QTest::addColumn<QList<double>>("stored");
    QTest::addColumn<int>("leftOut");
    // Every text parses as a number, so all three values are stored and nothing is logged.
    QTest::newRow("numbers only") << QStringList{"2.5", "2.6", "2.7"}
                                  << QList<double>{2.5, 2.6, 2.7} << 0;
    QTest::newRow("one text among numbers")
        << QStringList{"2.5", "B", "2.7"} << QList<double>{2.5, 2.7} << 1;
    // "inf" and "nan" parse as doubles but are not finite, so they are left out just like text.
    QTest::newRow("not finite") << QStringList{"inf", "2.6", "nan"} << QList<double>{2.6} << 2;
    QTest::newRow("nothing but text") << QStringList{"A", "B", "C"} << QList<double>{} << 3;
}

// A value that is not a number is left out with a message-log row; the rest of the sample is
// saved and its rows are taken, so it is not offered and failed again at every scan.
void TestBatchSave::valuesThatAreNotNumbersAreLeftOut() {
    QFETCH(QStringList, workOrders);
    QFETCH(QList<double>, stored);
    QFETCH(int, leftOut);
    OPEN_FIXTURE(f, "SODIM", QString("sqlite"));
    f.logs.setEnabled(true);
    f.map(1, "Weight", 1);
    f.map(2, "WorkOrder", 2);
    QList<Columns> rows;
    // Weight is always 0.9, so item 1 keeps all three values whatever item 2 loses.
    for (qsizetype rod = 0; rod < workOrders.size(); ++rod)
        rows.append({{"Weight", 0.9}, {"WorkOrder", workOrders[rod]}});
    QVERIFY(f.source.addSodimSample(5, at("2024-03-05 14:22:10"), {}, rows));

    QCOMPARE(f.saver.SaveNewBatch(f.record(5, "2024-03-05 14:22:10")), SaveOutcome::Saved);

    const auto values = f.target.db().query(
        "SELECT InspValue FROM xdatInspBatchIndv WHERE kcInspItem = 2 ORDER BY InspCounter");
    QVERIFY(values);
    QList<double> saved;
    for (const QSqlRecord& row : *values)
        saved << row.value(0).toDouble();
    QCOMPARE(saved, stored);
    QCOMPARE(f.targetCount("xdatInspBatchIndv WHERE kcInspItem = 1"), 3);
    QCOMPARE(f.targetCount("xdatInspBatchStat WHERE kcInspItem = 2"), stored.isEmpty() ? 0 : 1);
    // Every source row is taken even when values were left out.
    QCOMPARE(f.sourceValue("SELECT COUNT(*) FROM QualityTests WHERE ReservedFlag = 0").toInt(), 0);
    QCOMPARE(f.logs.messageLog().size(), leftOut);
    // Each left-out value gives one message-log row from SaveNewBatch that names its column.
    for (const MessageRow& row : f.logs.messageLog().rows()) {
        QCOMPARE(row.procedure, "SaveNewBatch");
        QVERIFY2(row.description.contains("in column \"WorkOrder\""), qPrintable(row.description));
    }
    // The summary event is written only when something was left out, and it names the batch and
    // the number of values.
    QCOMPARE(f.events.text().contains(QString("Batch %1 saved without %2 value(s) that are not "
                                              "numbers (column WorkOrder)")
                                          .arg(f.saver.LastBatchID())
                                          .arg(leftOut)),
             leftOut > 0);
}

void TestBatchSave::failedStatisticsAreLoggedByTheirModule() {
    OPEN_FIXTURE(f, "KC", QString("sqlite"));
    f.logs.setEnabled(true);
    f.map(1, "Weight", 1);
    QVERIFY(f.source.addKcSample(1, at("2024-03-05 14:22:10"), {}, rods("Weight", {0.9})));
    // The statistics insert aborts while the batch and value inserts succeed, so the failure
    // belongs to the statistics step.
    QVERIFY(f.targetExec("CREATE TRIGGER refuse_stats BEFORE INSERT ON xdatInspBatchStat "
                         "BEGIN SELECT RAISE(ABORT, 'statistics refused'); END"));

    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:22:10")), SaveOutcome::Failed);

    QCOMPARE(f.logs.messageLog().size(), 1);
    const MessageRow& row = f.logs.messageLog().rows().first();
    // Form "Module" and procedure "CalcBatchStats" mark the statistics step, unlike the "frmMain"
    // rows that other failures log.
    QCOMPARE(row.form, "Module");
    QCOMPARE(row.procedure, "CalcBatchStats");
    QVERIFY2(row.description.contains("statistics refused"), qPrintable(row.description));
}

void TestBatchSave::itemMappedTwiceGetsOneStatisticsRow() {
    OPEN_FIXTURE(f, "KC", QString("sqlite"));
    f.map(1, "Weight", 1);
    // A second mapping row copied from the first keeps item 1 but reads the Size column.
    f.mapping[1] = f.mapping[0];
    f.mapping[1].mapping.Field = "Size";
    QVERIFY(f.source.addKcSample(
        1, at("2024-03-05 14:22:10"), {},
        {{{"Weight", 0.9}, {"Size", 84.0}}, {{"Weight", 1.1}, {"Size", 84.1}}}));

    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:22:10")), SaveOutcome::Saved);

    // Only the first mapping's values are stored: Weight 0.9 and 1.1, with mean 1.0, in one
    // statistics row of size 2. Size's 84.0 and 84.1 never appear.
    QCOMPARE(f.targetCount("xdatInspBatchIndv"), 2);
    QCOMPARE(f.targetCount("xdatInspBatchStat"), 1);
    QCOMPARE(f.targetValue("SELECT Mean FROM xdatInspBatchStat").toDouble(), 1.0);
    QCOMPARE(f.targetValue("SELECT intBatchSize FROM xdatInspBatch").toInt(), 2);
}

void TestBatchSave::validationOutcome_data() {
    addEngineColumn();
    QTest::addColumn<int>("mode");
    QTest::addColumn<SaveOutcome>("outcome");
    QTest::addColumn<bool>("batchKept");
    QTest::addColumn<int>("exType");
    QTest::addColumn<QString>("comments");
    QTest::addColumn<int>("auditRows");
    QTest::addColumn<int>("runSamples");
    // Two spaces follow the colon, and each broken limit is listed as item(check > limit).
    const QString exceeded =
        "Validation Parameters Exceeded:  Weight(Avg > 0.95) Weight(Max > 1.05)";
    for (const char* engine : {"sqlite", "postgresql", "postgresql odbc"}) {
        // Columns in order: mode, outcome, whether batch 2 stays, ExType, comments, audit rows,
        // run samples. "Off" keeps both batches in the run (2). "Delete" removes batch 2, writes
        // one audit row and leaves the run at 1. "Exclude" keeps the batch with ExType 1, but the
        // run counts only 1.
        QTest::addRow("%s off: kept and counted", engine)
            << engine << 0 << SaveOutcome::Saved << true << 0 << QString() << 0 << 2;
        QTest::addRow("%s delete", engine)
            << engine << 1 << SaveOutcome::DeletedByValidation << false << 0 << QString() << 1 << 1;
        QTest::addRow("%s exclude", engine)
            << engine << 2 << SaveOutcome::Excluded << true << 1 << exceeded << 0 << 1;
    }
}

void TestBatchSave::validationOutcome() {
    QFETCH(int, mode);
    QFETCH(SaveOutcome, outcome);
    QFETCH(bool, batchKept);
    QFETCH(int, exType);
    QFETCH(QString, comments);
    QFETCH(int, auditRows);
    QFETCH(int, runSamples);
    QFETCH(QString, engine);
    OPEN_FIXTURE(f, "KC", engine);
    addValidationSamples(f, mode);
    // Sample 1 is within the limits and always saved, so the run already exists before the
    // over-limit sample.
    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:00:00")), SaveOutcome::Saved);

    QCOMPARE(f.saver.SaveNewBatch(f.record(2, "2024-03-05 14:22:10")), outcome);

    // After a delete, LastBatchID still gives the deleted batch's key, which the audit row
    // records.
    const qint32 batch = f.saver.LastBatchID();
    const QVariantList key{batch};
    QCOMPARE(f.targetCount("xdatInspBatch WHERE kcInspBatch = ?", key), batchKept ? 1 : 0);
    QCOMPARE(f.targetCount("xdatInspBatchIndv WHERE kcInspBatch = ?", key), batchKept ? 3 : 0);
    QCOMPARE(f.targetCount("xdatInspBatchStat WHERE kcInspBatch = ?", key), batchKept ? 1 : 0);
    if (batchKept) {
        QCOMPARE(
            f.targetValue("SELECT ExType FROM xdatInspBatch WHERE kcInspBatch = ?", key).toInt(),
            exType);
        QCOMPARE(f.targetValue("SELECT strComments FROM xdatInspBatch WHERE kcInspBatch = ?", key)
                     .toString(),
                 comments);
        // The modifier text is set only on an excluded batch.
        QCOMPARE(f.targetValue("SELECT strModifier FROM xdatInspBatch WHERE kcInspBatch = ?", key)
                     .toString(),
                 QString(exType == 1 ? "Travenor QC" : ""));
    }
    // xlogStartup holds the audit rows, and only delete mode writes one.
    QCOMPARE(f.targetCount("xlogStartup"), auditRows);
    if (auditRows) {
        const auto audit =
            f.target.db().query("SELECT dtDateTime, strWorkstation, strWinLogin, "
                                "strLevel, kcInspBatch, strDetails FROM xlogStartup");
        QVERIFY(audit);
        const QSqlRecord& row = audit->first();
        // The audit time, 14:30:05, is not the sample's 14:22:10, so it is not taken from the
        // batch.
        QCOMPARE(stamp(row.value(0)), "2024-03-05 14:30:05");
        QCOMPARE(row.value(1).toString(), "LAB-PC-3");
        QCOMPARE(row.value(2).toString(), "qcuser");
        QCOMPARE(row.value(3).toString(), "Travenor QC (auto)");
        QCOMPARE(row.value(4).toInt(), batch);
        // Machine, product and device are joined with no separator, and four spaces come before
        // the validation text.
        QCOMPARE(row.value(5).toString(),
                 "Machine: M7Product: P1Device: DEV1    Validation Parameters Exceeded:  "
                 "Weight(Avg > 0.95) Weight(Max > 1.05)");
    }
    QCOMPARE(f.targetValue("SELECT intSamples FROM xdatMachineRun").toInt(), runSamples);
    // Only a deleted batch is remembered: the duplicate test cannot find it any more.
    QCOMPARE(f.handled.contains(OverLimitSample), mode == 1);
}

void TestBatchSave::failureAfterValidationDeleteLeavesNothing_data() {
    addEngineColumn();
    QTest::addColumn<QString>("refusedStep"); // the table the failure is injected into
    for (const char* engine : {"sqlite", "postgresql"}) {
        QTest::addRow("%s audit row", engine) << engine << "xlogStartup";
        // A trigger on the run's intSamples update fails the recount that follows the audit
        // insert.
        QTest::addRow("%s run count after the audit", engine) << engine << "xdatMachineRun";
    }
}

void TestBatchSave::failureAfterValidationDeleteLeavesNothing() {
    QFETCH(QString, engine);
    QFETCH(QString, refusedStep);
    OPEN_FIXTURE(f, "KC", engine);
    QTemporaryDir folder;
    // The handled list is backed by a file, so a fresh reader of that file can be checked below.
    QVERIFY(f.handled.useFile(folder.filePath("HandledSamples.txt")));
    addValidationSamples(f, 1);
    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:00:00")), SaveOutcome::Saved);

    // The audit insert, or the run's recount that follows it, fails inside the transaction.
    const QString event = refusedStep == "xlogStartup" ? "INSERT" : "UPDATE OF intSamples";
    if (engine == "sqlite") {
        QVERIFY(f.targetExec(QString("CREATE TRIGGER refuse BEFORE %1 ON %2 "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                 .arg(event, refusedStep)));
    } else {
        QVERIFY(f.targetExec("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN "
                             "RAISE EXCEPTION 'refused'; END $$ LANGUAGE plpgsql"));
        QVERIFY(f.targetExec(QString("CREATE TRIGGER refuse BEFORE %1 ON %2 "
                                     "FOR EACH ROW EXECUTE FUNCTION refuse()")
                                 .arg(event, refusedStep)));
    }
    // The outcome is Failed, not DeletedByValidation, because the delete of batch 2 rolled back
    // with the failed step.
    QCOMPARE(f.saver.SaveNewBatch(f.record(2, "2024-03-05 14:22:10")), SaveOutcome::Failed);

    // Batch 1 and its two values remain, with no audit row and a run count still at 1.
    QCOMPARE(f.targetCount("xdatInspBatch"), 1);
    QCOMPARE(f.targetCount("xdatInspBatchIndv"), 2);
    QCOMPARE(f.targetCount("xlogStartup"), 0);
    QCOMPARE(f.targetValue("SELECT intSamples FROM xdatMachineRun").toInt(), 1);
    // Validation text from the failed attempt does not linger.
    QVERIFY(f.saver.ValidationText().isEmpty());
    // Neither the in-memory list nor a fresh reader of the file remembers the sample, so a later
    // scan offers it again.
    QVERIFY(!f.handled.contains(OverLimitSample));
    HandledSamples restarted;
    QVERIFY(restarted.useFile(f.handled.filePath()));
    QVERIFY(!restarted.contains(OverLimitSample));

    // Once the cause is gone the sample is deleted and audited once, together.
    QVERIFY(f.targetExec("DROP TRIGGER refuse" +
                         (engine == "sqlite" ? QString() : " ON " + refusedStep)));
    // With the trigger gone, the same record is deleted and gets one audit row.
    QCOMPARE(f.saver.SaveNewBatch(f.record(2, "2024-03-05 14:22:10")),
             SaveOutcome::DeletedByValidation);
    QCOMPARE(f.targetCount("xdatInspBatch"), 1);
    QCOMPARE(f.targetCount("xlogStartup WHERE kcInspBatch = ?", {f.saver.LastBatchID()}), 1);
    QVERIFY2(f.isReady(), qPrintable(f.error()));
}

void TestBatchSave::deletedSampleStaysHandledAfterRestart() {
    OPEN_FIXTURE(f, "KC", QString("sqlite"));
    QTemporaryDir folder;
    const QString file = folder.filePath("HandledSamples.txt");
    QVERIFY(f.handled.useFile(file));
    addValidationSamples(f, 1);
    // Sample 2 is over the limits and mode 1 deletes it, which records its time in the file.
    QCOMPARE(f.saver.SaveNewBatch(f.record(2, "2024-03-05 14:22:10")),
             SaveOutcome::DeletedByValidation);

    HandledSamples restarted;
    QVERIFY(restarted.useFile(file));
    QVERIFY(restarted.contains(OverLimitSample));
    // Aged out, it is forgotten in the file as well.
    restarted.forgetBefore(OverLimitSample.addSecs(1));
    HandledSamples again;
    QVERIFY(again.useFile(file));
    QVERIFY(!again.contains(OverLimitSample));

    // A pending line cut short by a crash would name another batch: it is left out.
    QFile torn(file);
    QVERIFY(torn.open(QIODevice::WriteOnly));
    // The file now holds a complete line "100" and a last line "200 45" with no newline. 100 is
    // kept and 200 is not.
    torn.write("100\n200 45");
    torn.close();
    HandledSamples afterCrash;
    QVERIFY(afterCrash.useFile(file));
    QVERIFY(afterCrash.contains(QDateTime::fromSecsSinceEpoch(100)));
    QVERIFY(!afterCrash.contains(QDateTime::fromSecsSinceEpoch(200)));
}

void TestBatchSave::validationDeleteSurvivesKill() {
    // Killed at the commit and right after it, in turn: each over-limit sample ends deleted with
    // exactly one audit row once the restarted relay has settled what the killed one left.
    OPEN_FIXTURE(f, "KC", QString("sqlite"));
    QVERIFY(f.targetExec("PRAGMA journal_mode=WAL")); // for the hook after the commit
    QTemporaryDir folder;
    const QString file = folder.filePath("HandledSamples.txt");
    // Sets the limits and mode 1. The loop's samples 100 to 119 follow 14:22:10 one second apart,
    // each with the same over-limit weights.
    addValidationSamples(f, 1);
    constexpr int Kills = 20;
    for (int kill = 0; kill < Kills; ++kill) {
        const QDateTime time = OverLimitSample.addSecs(kill);
        const qint32 key = 100 + kill;
        QVERIFY(f.source.addKcSample(key, time, {}, rods("Weight", {0.97, 1.20, 1.00})));
        const BatchRecord batch = f.record(key, time.toString("yyyy-MM-dd HH:mm:ss"));
        // Even rounds kill at the commit and odd rounds after it, ten of each.
        const KillPoint point = kill % 2 ? KillPoint::AfterCommit : KillPoint::AtCommit;
        QVERIFY2(saveKilled(f, batch, file, point), "the relay process was not killed");

        // The restart: the file as the killed process left it, settled against the target.
        QVERIFY(f.handled.useFile(file));
        QVERIFY(f.handled.contains(time)); // held back until settled
        // settlePending checks the pending entry against the target. The entry stays only if the
        // killed save had committed, as the next check expects.
        QVERIFY(f.handled.settlePending(f.target.db()));
        QCOMPARE(f.handled.contains(time), point == KillPoint::AfterCommit);
        // Only a kill at the commit needs the save redone, and the redo deletes the batch and
        // writes its audit row.
        if (!f.handled.contains(time))
            QCOMPARE(f.saver.SaveNewBatch(batch), SaveOutcome::DeletedByValidation);
        QCOMPARE(f.targetCount("xdatInspBatch WHERE intSourceID = ?", {key}), 0);
        // After round k there are exactly k + 1 audit rows. A committed kill is not audited twice,
        // and an uncommitted one is audited once, by the redo.
        QCOMPARE(f.targetCount("xlogStartup"), kill + 1);
    }
    HandledSamples restarted;
    QVERIFY(restarted.useFile(file));
    // After all twenty rounds no entry is pending, and every sample's time is remembered.
    QVERIFY(!restarted.hasPending());
    for (int kill = 0; kill < Kills; ++kill)
        QVERIFY(restarted.contains(OverLimitSample.addSecs(kill)));
    QVERIFY2(f.isReady(), qPrintable(f.error()));
}

void TestBatchSave::tagsStoredExactly() {
    OPEN_FIXTURE(f, "KC", QString("sqlite"));
    f.map(1, "Weight", 1);
    f.settings.mapping.DeviceCode = "Lab's QTM";
    f.settings.mapping.ValidationMode = 1;
    f.mapping[0].mapping.MaxH = "1";
    // Adds product P'1, whose profile the batch must pick up as 44.
    QVERIFY(f.target.addProduct("P'1", 1, 44));
    QVERIFY(f.source.addKcSample(1, at("2024-03-05 14:00:00"), {}, rods("Weight", {0.9})));
    QVERIFY(f.source.addKcSample(2, at("2024-03-05 14:10:00"), {}, rods("Weight", {1.2})));
    BatchRecord batch = f.record(1, "2024-03-05 14:00:00");
    batch.kcMachine = "O'Neil 7";
    batch.kcProduct = "P'1";
    batch.kcUDF1 = QString(); // no tag: stored as '', not NULL
    // The run row still being there, and this text read back unchanged, show the text was stored
    // as data.
    batch.kcUDF2 = "x'); DELETE FROM xdatMachineRun; --";

    QCOMPARE(f.saver.SaveNewBatch(batch), SaveOutcome::Saved);
    const QVariantList key{f.saver.LastBatchID()};
    QCOMPARE(
        f.targetValue("SELECT kcDevice FROM xdatInspBatch WHERE kcInspBatch = ?", key).toString(),
        "Lab's QTM");
    QCOMPARE(
        f.targetValue("SELECT kcUDF2 FROM xdatInspBatch WHERE kcInspBatch = ?", key).toString(),
        batch.kcUDF2);
    QCOMPARE(
        f.targetValue("SELECT kcProfile FROM xdatInspBatch WHERE kcInspBatch = ?", key).toInt(),
        44);

    // The same tags on sample 2, whose 1.2 is above the maximum of 1, so the batch is deleted and
    // the tags go into the audit details.
    batch.SourceID = 2;
    batch.dtBatchDate = "2024-03-05 14:10:00";
    QCOMPARE(f.saver.SaveNewBatch(batch), SaveOutcome::DeletedByValidation);
    QCOMPARE(f.targetCount("xdatMachineRun"), 1);
    // The run's strSource holds the device code, quote included.
    QCOMPARE(f.targetValue("SELECT strSource FROM xdatMachineRun").toString(), "Lab's QTM");
    QCOMPARE(f.targetValue("SELECT intSamples FROM xdatMachineRun").toInt(), 1);
    QCOMPARE(f.targetValue("SELECT strDetails FROM xlogStartup").toString(),
             "Machine: O'Neil 7Product: P'1Device: Lab's QTM    Validation Parameters "
             "Exceeded:  Weight(Max > 1)");
}

void TestBatchSave::stepRowsLabelled() {
    OPEN_FIXTURE(f, "KC", QString("sqlite"));
    f.settings.misc.DebugWindow = true;
    f.map(1, "Weight", 1);
    QVERIFY(f.source.addKcSample(1, at("2024-03-05 14:22:10"), {}, rods("Weight", {0.9})));

    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:22:10")), SaveOutcome::Saved);

    QStringList labels;
    for (const PerformanceRow& row : f.logs.performanceLog().rows()) {
        // The summary row, whose procedure is plain "SaveNewBatch", has form frmMain. Every
        // numbered step row has the other form text, which starts with a space.
        QCOMPARE(row.form, row.procedure == "SaveNewBatch" ? "frmMain" : " Travenor QC");
        labels << row.procedure;
    }
    const auto label = [](int step) {
        // Step numbers are padded to three digits, so 9 gives "SaveNewBatch - 009".
        return QString("SaveNewBatch - %1").arg(step, 3, 10, QChar('0'));
    };
    // The sample's rows are read first, before the transaction.
    QStringList expected{label(9)};
    // Expected order: step 9, steps 1 to 8, SaveIndv's three steps, steps 10 to 13 and finally the
    // summary row.
    for (int step = 1; step <= 8; ++step)
        expected << label(step);
    expected << "SaveIndv - 001"
             << "SaveIndv - 002"
             << "SaveIndv - 003";
    for (int step = 10; step <= 13; ++step)
        expected << label(step);
    expected << "SaveNewBatch";
    QCOMPARE(labels, expected);
}

// Builds a main() with a QCoreApplication and no GUI that runs every private slot of
// TestBatchSave.
QTEST_GUILESS_MAIN(TestBatchSave)
#include "tst_batchsave.moc"
