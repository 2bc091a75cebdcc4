#include "PgTestDatabase.h"
#include "SaveFixture.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace tqc;
using namespace tqc::SaveCases;

namespace {

// Another relay sharing the fixture's target, source and settings: a saver of its own on
// connections of its own, as a separate program would have. Runs on its own thread.
SaveOutcome saveAsAnotherRelay(SaveFixture& f, const BatchRecord& batch) {
    Database target;
    Database source;
    if (!target.open(f.target.spec()) || !source.open(f.source.spec()))
        return SaveOutcome::Failed;
    HandledSamples handled;
    EventBox events;
    DiagnosticLogs logs(f.clock);
    BatchSaver saver(f.settings, f.mapping, target, source, f.type, f.defaults, handled, events,
                     logs, f.workstation, f.clock);
    return saver.SaveNewBatch(batch);
}

// Waits (at most a minute) until `sessions` connections to the target wait for a lock.
bool waitForBlockedSessions(Database& observer, int sessions) {
    for (int tries = 0; tries < 3000; ++tries) {
        const auto waiting = observer.queryValue(
            "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
            "AND wait_event_type = 'Lock'");
        if (waiting && waiting->toInt() >= sessions)
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

// The machine run a save finds or makes, also when relays share a machine or a deadlock
// chooses the save as its victim.
class TestSaveRuns : public QObject {
    Q_OBJECT
private slots:
    void machineRunLookup_data();
    void machineRunLookup();
    void theRunIsRecountedAfterAChangeByHand_data();
    void theRunIsRecountedAfterAChangeByHand();
    void relaysSharingAMachineMakeOneRun();
    void aDeadlockVictimIsSavedAtOnce();
};

void TestSaveRuns::machineRunLookup_data() {
    addEngineColumn();
    QTest::addColumn<QString>("secondTime");
    QTest::addColumn<QDateTime>("secondActivation");
    QTest::addColumn<bool>("sameRun");
    QTest::addColumn<QString>("lastTime"); // the second batch's run's dtLast
    const QDateTime activation(QDate(2024, 1, 10), QTime(6, 0));
    for (const char* engine : {"sqlite", "postgresql", "postgresql odbc"}) {
        QTest::addRow("%s same day and activation", engine)
            << engine << "2024-03-05 23:59:59" << activation << true << "2024-03-05 23:59:59";
        QTest::addRow("%s same run, an earlier sample saved later", engine)
            << engine << "2024-03-05 09:00:00" << activation << true << "2024-03-05 14:22:10";
        QTest::addRow("%s next day", engine)
            << engine << "2024-03-06 00:00:00" << activation << false << "2024-03-06 00:00:00";
        QTest::addRow("%s new activation", engine)
            << engine << "2024-03-05 15:00:00" << activation.addSecs(3600) << false
            << "2024-03-05 15:00:00";
    }
}

void TestSaveRuns::machineRunLookup() {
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
    const qint32 firstBatch = f.saver.lastSavedBatchId();
    const QVariant firstRun =
        f.targetValue("SELECT kcRun FROM xdatInspBatch WHERE kcInspBatch = ?", {firstBatch});
    QCOMPARE(stamp(f.targetValue("SELECT dtRunDate FROM xdatMachineRun")), "2024-03-05 00:00:00");
    QCOMPARE(stamp(f.targetValue("SELECT dtRepDate FROM xdatMachineRun")), "2024-03-05 00:00:01");
    QCOMPARE(stamp(f.targetValue("SELECT dtActivation FROM xdatMachineRun")),
             "2024-01-10 06:00:00");
    QCOMPARE(f.targetValue("SELECT kcProfile FROM xdatMachineRun").toInt(), 42);

    f.defaults.MachineActivation = secondActivation;
    f.defaults.DefaultProductDesc = "Slim";
    BatchRecord second = f.record(2, secondTime);
    second.kcProduct = "P2";
    QCOMPARE(f.saver.SaveNewBatch(second), SaveOutcome::Saved);
    const QVariant secondRun = f.targetValue(
        "SELECT kcRun FROM xdatInspBatch WHERE kcInspBatch = ?", {f.saver.lastSavedBatchId()});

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
    QVERIFY2(f.isReady(), qPrintable(f.error()));
}

void TestSaveRuns::theRunIsRecountedAfterAChangeByHand_data() {
    addEngineColumn();
    QTest::addColumn<QString>("change"); // what QC staff do to the newest batch, by hand
    QTest::addColumn<int>("samples");
    QTest::addColumn<QString>("lastTime");
    for (const char* engine : {"sqlite", "postgresql", "postgresql odbc"}) {
        QTest::addRow("%s nothing", engine) << engine << "" << 3 << "2024-03-05 14:10:00";
        QTest::addRow("%s excluded", engine)
            << engine << "UPDATE xdatInspBatch SET ExType = 1 WHERE kcInspBatch = ?" << 2
            << "2024-03-05 14:00:00";
        QTest::addRow("%s deleted", engine)
            << engine << "DELETE FROM xdatInspBatch WHERE kcInspBatch = ?" << 2
            << "2024-03-05 14:00:00";
    }
}

void TestSaveRuns::theRunIsRecountedAfterAChangeByHand() {
    // Two batches saved, the newest changed by hand, then a third sample (an earlier one, saved
    // later) arrives: the run's figures are those of its batches as they now stand.
    QFETCH(QString, engine);
    QFETCH(QString, change);
    QFETCH(int, samples);
    QFETCH(QString, lastTime);
    OPEN_FIXTURE(f, "KC", engine);
    f.map(1, "Weight", 1);
    const QStringList times{"2024-03-05 14:00:00", "2024-03-05 14:10:00", "2024-03-05 13:00:00"};
    for (int sample = 1; sample <= 3; ++sample)
        QVERIFY(f.source.addKcSample(sample, at(times.at(sample - 1)), {}, rods("Weight", {0.9})));
    for (int sample = 1; sample <= 2; ++sample)
        QCOMPARE(f.saver.SaveNewBatch(f.record(sample, times.at(sample - 1))), SaveOutcome::Saved);
    if (!change.isEmpty())
        QVERIFY(f.targetExec(change, {f.saver.lastSavedBatchId()}));

    QCOMPARE(f.saver.SaveNewBatch(f.record(3, times.at(2))), SaveOutcome::Saved);

    QCOMPARE(f.targetCount("xdatMachineRun"), 1);
    QCOMPARE(f.targetValue("SELECT intSamples FROM xdatMachineRun").toInt(), samples);
    QCOMPARE(stamp(f.targetValue("SELECT dtLast FROM xdatMachineRun")), lastTime);
    QVERIFY2(f.isReady(), qPrintable(f.error()));
}

// Another transaction holds what the save needs next and then waits for the run the save holds:

// the server ends the save's transaction as the deadlock's victim, and the save is tried again

// at once instead of waiting for the next cycle.

void TestSaveRuns::aDeadlockVictimIsSavedAtOnce() {
    TQC_REQUIRE_PG();
    SaveFixture f("KC", Engine::Postgres);
    QVERIFY2(f.isReady(), qPrintable(f.error()));
    f.map(1, "Weight", 1);
    QVERIFY(f.source.addKcSample(1, at("2024-03-05 14:00:00"), {}, rods("Weight", {0.9})));
    QVERIFY(f.source.addKcSample(2, at("2024-03-05 14:01:00"), {}, rods("Weight", {0.8})));
    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:00:00")), SaveOutcome::Saved);
    const QVariant kcRun = f.targetValue("SELECT kcRun FROM xdatMachineRun");

    std::atomic<bool> statisticsLocked{false};
    std::atomic<bool> gateWasBlocked{false};
    std::thread gate([&f, &statisticsLocked, &gateWasBlocked, kcRun] {
        Database other;
        if (!other.open(f.target.spec()) || !other.begin() ||
            !other.exec("SET LOCAL deadlock_timeout = '30s'") || // the save finds the deadlock
            !other.exec("LOCK TABLE xdatInspBatchStat IN SHARE MODE")) {
            statisticsLocked = true;
            return;
        }
        statisticsLocked = true;
        Database observer;
        gateWasBlocked = observer.open(f.target.spec()) && waitForBlockedSessions(observer, 1);
        // Waits for the run row the save holds, until the server ends the save's transaction.
        other.queryValue("SELECT kcRun FROM xdatMachineRun WHERE kcRun = ? FOR UPDATE", {kcRun});
        other.commit();
    });
    while (!statisticsLocked)
        QThread::msleep(10);
    const SaveOutcome outcome = f.saver.SaveNewBatch(f.record(2, "2024-03-05 14:01:00"));
    gate.join();

    QVERIFY(gateWasBlocked);
    QCOMPARE(outcome, SaveOutcome::Saved);
    QCOMPARE(f.targetCount("xdatInspBatch"), 2);
    QCOMPARE(f.targetValue("SELECT intSamples FROM xdatMachineRun").toInt(), 2);
}

void TestSaveRuns::relaysSharingAMachineMakeOneRun() {
    TQC_REQUIRE_PG();
    SaveFixture f("KC", Engine::Postgres);
    QVERIFY2(f.isReady(), qPrintable(f.error()));
    f.map(1, "Weight", 1);
    constexpr int Relays = 8;
    const QDateTime first = at("2024-03-05 14:00:00");
    for (int i = 1; i <= Relays; ++i)
        QVERIFY(f.source.addKcSample(i, first.addSecs(i), {}, rods("Weight", {0.9})));

    // The run table is locked while every relay reaches its look for the run; then all of them
    // look, add and count at the same moment.
    Database gate;
    QVERIFY(gate.open(f.target.spec()) && gate.begin());
    QVERIFY(gate.exec("LOCK TABLE xdatMachineRun IN ACCESS EXCLUSIVE MODE"));
    std::atomic<int> saved{0};
    std::vector<std::thread> relays;
    for (int i = 1; i <= Relays; ++i) {
        const BatchRecord batch = f.record(i, dateTimeToDb(first.addSecs(i)));
        relays.emplace_back([&f, &saved, batch] {
            if (saveAsAnotherRelay(f, batch) == SaveOutcome::Saved)
                ++saved;
        });
    }
    const bool allWaiting = waitForBlockedSessions(f.target.db(), Relays);
    QVERIFY(gate.commit());
    for (std::thread& relay : relays)
        relay.join();
    QVERIFY(allWaiting);

    QCOMPARE(saved.load(), Relays);
    QCOMPARE(f.targetCount("xdatInspBatch"), Relays);
    QCOMPARE(f.targetCount("xdatMachineRun"), 1);
    QCOMPARE(f.targetValue("SELECT intSamples FROM xdatMachineRun").toInt(), Relays);
    QCOMPARE(stamp(f.targetValue("SELECT dtLast FROM xdatMachineRun")),
             dateTimeToDb(first.addSecs(Relays)));
    QVERIFY2(f.isReady(), qPrintable(f.error()));
}

int runSaveRunTests(int argc, char** argv) {
    TestSaveRuns test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_saveruns.moc"
