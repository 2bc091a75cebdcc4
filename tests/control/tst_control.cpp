#include "ControlRig.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QtTest>

using namespace tqc;

// The polling cycle, tick by tick: the timers' ticks are called directly and the clock is set.
class TestCollectionControl : public QObject {
    Q_OBJECT
private slots:
    void countdownRunsFromPollRateAndTheCycleFollowsZero();
    void fileLoadingComesBeforeTheScanWhenEnabled_data();
    void fileLoadingComesBeforeTheScanWhenEnabled();
    void checksBackOffWhileAConnectionIsDown();
    void ticksInsideACycleDoNothing();
    void switchedOffDuringACycleStaysAtZero();
    void statusRowIsWrittenOnlyWhileConnected();
};

void TestCollectionControl::countdownRunsFromPollRateAndTheCycleFollowsZero() {
    ControlRig rig;
    rig.settings.collection.PollRate = 3;
    QStringList seen;
    connect(&rig.collection, &CollectionControl::countdownChanged, this,
            [&seen](int seconds) { seen << QString::number(seconds); });
    QSignalSpy lastScan(&rig.collection, &CollectionControl::lastScanChanged);
    rig.scan = [&seen] { seen << QStringLiteral("scan"); };

    rig.collection.setCollectionOn(true);
    QCOMPARE(rig.events.text(), QStringLiteral("Data collection started\r\n23:59:58"));
    for (int tick = 0; tick < 4; ++tick)
        rig.collection.pollTick();
    QCOMPARE(seen, (QStringList{"3", "2", "1", "0", "scan", "3"}));
    QCOMPARE(rig.connectionChecks, 1); // at zero, before the cycle
    QCOMPARE(lastScan.size(), 1);
    QCOMPARE(lastScan.first().first().toString(), QStringLiteral("Mar 05, 2026 23:59:58"));
    QCOMPARE(rig.collection.statusCaption(), QStringLiteral("Running"));
}

void TestCollectionControl::fileLoadingComesBeforeTheScanWhenEnabled_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("cycle");
    QTest::newRow("loading on") << true << QStringList{"LoadDataFiles", "ScanSource"};
    QTest::newRow("loading off") << false << QStringList{"ScanSource"};
}

void TestCollectionControl::fileLoadingComesBeforeTheScanWhenEnabled() {
    QFETCH(bool, enabled);
    QFETCH(QStringList, cycle);
    ControlRig rig;
    rig.settings.fileLoading.Enabled = enabled;
    rig.collection.runProcesses();
    QCOMPARE(rig.calls, cycle);
}

// While a side stays down, the checks back off to 1, 2, 4, ... seconds apart, up to PollRate,
// whichever timer asks for them; the cycle runs at the first check that finds both sides up.
void TestCollectionControl::checksBackOffWhileAConnectionIsDown() {
    ControlRig rig;
    rig.settings.collection.PollRate = 8;
    rig.connectionsUp = false;
    rig.collection.setCollectionOn(true);
    for (int tick = 0; tick < 8; ++tick)
        rig.collection.pollTick();
    QCOMPARE(rig.collection.pollCountdown(), 0);

    QList<int> checkedAt;
    for (int second = 0; second < 30; ++second) {
        const int before = rig.connectionChecks;
        rig.collection.pollTick();
        rig.collection.stateTick();
        rig.collection.recheckTick();
        if (rig.connectionChecks != before)
            checkedAt << second;
        rig.clock.advance(1000);
    }
    QCOMPARE(checkedAt, (QList<int>{0, 1, 3, 7, 15, 23}));
    QCOMPARE(rig.connectionChecks, checkedAt.size());
    QCOMPARE(rig.calls, QStringList{});
    QCOMPARE(rig.collection.pollCountdown(), 0);

    rig.connectionsUp = true;
    rig.clock.advance(1000); // second 31: the next check is due
    rig.collection.pollTick();
    QCOMPARE(rig.calls, QStringList{"ScanSource"});
}

// The scan lets pending events through once per sample: a countdown tick then must not start a
// second cycle on the same samples, nor a reconnect tick reopen a connection under a batch.
void TestCollectionControl::ticksInsideACycleDoNothing() {
    ControlRig rig;
    rig.settings.collection.PollRate = 0;
    int depth = 0;
    int deepest = 0;
    int checksInsideScan = -1;
    rig.scan = [&] {
        deepest = std::max(deepest, ++depth);
        if (rig.calls.size() == 1) {
            rig.collection.startReconnect(); // as if the last check had found a side down
            const int before = rig.connectionChecks;
            rig.collection.pollTick();
            rig.collection.recheckTick();
            checksInsideScan = rig.connectionChecks - before;
        }
        --depth;
    };
    rig.collection.setCollectionOn(true);
    rig.collection.pollTick();
    QCOMPARE(rig.calls, QStringList{"ScanSource"});
    QCOMPARE(deepest, 1);
    QCOMPARE(checksInsideScan, 0);
    QVERIFY(rig.collection.tmrRecheckConn().isActive());

    // Between cycles the reconnect tick checks, finds both sides up and stops itself.
    rig.collection.recheckTick();
    QVERIFY(!rig.collection.tmrRecheckConn().isActive());
    rig.collection.pollTick();
    QCOMPARE(rig.calls.size(), 2);
}

void TestCollectionControl::switchedOffDuringACycleStaysAtZero() {
    ControlRig rig;
    rig.settings.collection.PollRate = 4;
    rig.collection.setCollectionOn(true);
    rig.scan = [&rig] { rig.collection.setCollectionOn(false); };
    for (int tick = 0; tick <= 4; ++tick)
        rig.collection.pollTick();
    QCOMPARE(rig.calls, QStringList{"ScanSource"});
    QCOMPARE(rig.collection.pollCountdown(), 0);
    QVERIFY(!rig.collection.tmrPoll().isActive());
    QVERIFY(rig.events.text().startsWith(QStringLiteral("Data collection stopped\r\n")));
}

void TestCollectionControl::statusRowIsWrittenOnlyWhileConnected() {
    ControlRig rig;
    rig.collection.updateStatusTick();
    rig.connectionsUp = false;
    rig.collection.updateStatusTick();
    rig.connectionsUp = true;
    rig.collection.setCollectionOn(true);
    rig.collection.updateStatusTick();
    QCOMPARE(rig.calls, (QStringList{"LogAppStatus 0 Stopped", "LogAppStatus 0 Running"}));
}

// The code panel: the day code, the close code, and when the Options entry is refused.
class TestSetupAccess : public QObject {
    Q_OBJECT
private slots:
    void daySetupCode_data();
    void daySetupCode();
    void theDayCodeIsFormedAtEachEnter();
    void optionsRefusedWhileCollecting_data();
    void optionsRefusedWhileCollecting();
    void closeCodeIsThePassCode();
};

void TestSetupAccess::daySetupCode_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("constant");
    QTest::addColumn<QString>("code");
    QTest::newRow("day below 10") << QDate(2026, 3, 5) << "4719"
                                  << "054719";
    QTest::newRow("two-digit day") << QDate(2026, 12, 28) << "4719"
                                   << "284719";
    QTest::newRow("site constant") << QDate(2026, 12, 28) << "0042"
                                   << "280042";
}

void TestSetupAccess::daySetupCode() {
    QFETCH(QDate, day);
    QFETCH(QString, constant);
    QFETCH(QString, code);
    ControlRig rig;
    rig.settings.misc.SetupCodeConstant = constant;
    QCOMPARE(rig.setup.setupCodeOfDay(day), code);
}

void TestSetupAccess::theDayCodeIsFormedAtEachEnter() {
    ControlRig rig;
    rig.settings.misc.SetupCodeConstant = QStringLiteral("8812");
    rig.collection.startReconnect();
    rig.collection.startStatusTimers();
    rig.setup.optionsRequested();
    QVERIFY(rig.setup.panelVisible());
    QCOMPARE(rig.setup.panelCaption(), QStringLiteral("Enter Setup Mode"));
    QVERIFY(!rig.collection.tmrRecheckConn().isActive()); // the Options entry stops it

    // Midnight passes while the panel is open: yesterday's code is refused, the display emptied.
    rig.clock.advance(3000);
    rig.setup.setDisplayText(QStringLiteral("058812"));
    rig.setup.pressEnter();
    QCOMPARE(rig.prompt.informed, QStringList{QStringLiteral("Invalid Code")});
    QCOMPARE(rig.setup.displayText(), QString());
    QVERIFY(rig.setup.panelVisible());

    for (int digit : {0, 6, 8, 8, 1, 2})
        rig.setup.pressDigit(digit);
    rig.setup.pressEnter();
    QCOMPARE(rig.calls, (QStringList{"ShowOptionsDialog", "SetSecurity"}));
    QVERIFY(!rig.setup.panelVisible());
    QVERIFY(!rig.collection.tmrState().isActive()); // checks rest until the next scan ends
    QCOMPARE(rig.setup.setupCode(), QStringLiteral("068812"));
}

void TestSetupAccess::optionsRefusedWhileCollecting_data() {
    QTest::addColumn<bool>("switchedOffInCycle");
    QTest::addColumn<bool>("byEnter"); // the right code entered on a panel opened before
    QTest::newRow("collection on") << false << false;
    QTest::newRow("switched off, cycle still running") << true << false;
    QTest::newRow("ENTER, collection on") << false << true;
    QTest::newRow("ENTER, switched off, cycle still running") << true << true;
}

void TestSetupAccess::optionsRefusedWhileCollecting() {
    QFETCH(bool, switchedOffInCycle);
    QFETCH(bool, byEnter);
    ControlRig rig;
    rig.settings.misc.SetupCodeConstant = QStringLiteral("8812");
    const auto askForOptions = [&rig, byEnter] {
        if (!byEnter) {
            rig.setup.optionsRequested();
            return;
        }
        rig.setup.setDisplayText(rig.setup.setupCodeOfDay(rig.clock.today()));
        rig.setup.pressEnter();
    };
    if (byEnter)
        rig.setup.optionsRequested(); // the panel opens while the collection is off
    rig.collection.setCollectionOn(true);
    if (switchedOffInCycle) {
        rig.scan = [&rig, &askForOptions] {
            rig.collection.setCollectionOn(false);
            askForOptions();
        };
        rig.collection.runProcesses();
    } else {
        askForOptions();
    }
    QCOMPARE(rig.prompt.informed,
             QStringList{
                 QStringLiteral("Data collection must be stopped before using the options menu.")});
    QVERIFY(!rig.setup.panelVisible());
    QVERIFY(!rig.calls.contains("ShowOptionsDialog"));
}

void TestSetupAccess::closeCodeIsThePassCode() {
    ControlRig rig;
    rig.settings.misc.PassCode = 1234;
    QSignalSpy accepted(&rig.setup, &SetupAccess::closeCodeAccepted);
    rig.setup.showPanel(SetupAccess::Purpose::CloseApplication);
    QCOMPARE(rig.setup.panelCaption(), QStringLiteral("Close Application"));
    rig.setup.setDisplayText(QStringLiteral("054719")); // the day code does not close
    rig.setup.pressEnter();
    QCOMPARE(accepted.size(), 0);
    rig.setup.setDisplayText(QStringLiteral("1234"));
    rig.setup.pressEnter();
    QCOMPARE(accepted.size(), 1);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TestCollectionControl collection;
    TestSetupAccess setup;
    return QTest::qExec(&collection, argc, argv) + QTest::qExec(&setup, argc, argv);
}

#include "tst_control.moc"
