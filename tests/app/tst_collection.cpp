#include "RelayFixture.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace tqc;

namespace {

QString labelText(Application& app, const char* name) {
    return app.window().findChild<QLabel*>(QString::fromLatin1(name))->text();
}

} // namespace

class TestCollection : public QObject {
    Q_OBJECT
private slots:
    void countdownRunsFromPollRateAndTheCycleFollowsZero();
    void noCycleWhileTheTargetIsAwayAndOneWhenItReturns();
    void switchingOffMidCountdownShowsZeroAtOnce();
    void ticksInsideACycleDoNothing_data();
    void ticksInsideACycleDoNothing();
    void switchedOffDuringACycleStaysAtZero();
};

void TestCollection::countdownRunsFromPollRateAndTheCycleFollowsZero() {
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    relay.set("Data Collection", "PollRate", "10");
    auto app = relay.create();
    QStringList seen;
    connect(&app->collection(), &CollectionControl::countdownChanged, this,
            [&seen](int seconds) { seen << QString::number(seconds); });
    app->steps().ScanSource = [&seen] { seen << QStringLiteral("scan"); };
    QVERIFY(app->Load({}));

    QTRY_VERIFY(seen.contains(QStringLiteral("scan")) && seen.last() == QStringLiteral("10"));
    const QStringList expected{"10", "9", "8", "7", "6",    "5", "4",
                               "3",  "2", "1", "0", "scan", "10"};
    QCOMPARE(seen.mid(0, expected.size()), expected);
    QCOMPARE(labelText(*app, "pnlStatus"), QStringLiteral("Running"));
    QVERIFY(!labelText(*app, "lblLastPoll").isEmpty());
}

void TestCollection::noCycleWhileTheTargetIsAwayAndOneWhenItReturns() {
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    relay.set("Data Collection", "PollRate", "1");
    const QString target = relay.targetPath();
    const QString away = target + QStringLiteral(".away");
    QVERIFY(QFile::rename(target, away));

    auto app = relay.create();
    int scans = 0;
    app->steps().ScanSource = [&scans] { ++scans; };
    QSignalSpy checks(&app->connections(), &Connections::targetLabelChanged);
    QVERIFY(app->Load({}));
    QVERIFY(RelayFixture::waitForDelayedStartup(*app));
    QVERIFY(app->collection().CollectionOn());

    // The countdown reaches zero and the check then repeats on every tick.
    QTRY_VERIFY(app->collection().PollCountdown() == 0 && checks.size() >= 6);
    QCOMPARE(scans, 0);
    QCOMPARE(labelText(*app, "lblNextPoll"), QStringLiteral("0"));
    QCOMPARE(labelText(*app, "lblTargetStat"), QStringLiteral("OFFLINE"));

    QVERIFY(QFile::rename(away, target));
    QTRY_VERIFY(scans >= 1);
    QTRY_COMPARE(labelText(*app, "lblTargetStat"), QStringLiteral("CONNECTED"));
}

void TestCollection::switchingOffMidCountdownShowsZeroAtOnce() {
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    relay.set("Data Collection", "PollRate", "10");
    auto app = relay.create();
    int scans = 0;
    app->steps().ScanSource = [&scans] { ++scans; };
    auto* button = app->window().findChild<QPushButton*>(QStringLiteral("chkCollection"));
    // The operator clicks while "Next Scan" shows 5.
    bool clicked = false;
    connect(&app->collection(), &CollectionControl::countdownChanged, this,
            [button, &clicked](int seconds) {
                if (seconds == 5 && !clicked) {
                    clicked = true;
                    QTest::mouseClick(button, Qt::LeftButton);
                }
            });
    QVERIFY(app->Load({}));
    QTRY_VERIFY(clicked);

    QVERIFY(!app->collection().CollectionOn());
    QCOMPARE(app->collection().PollCountdown(), 0);

    QCOMPARE(labelText(*app, "lblNextPoll"), QStringLiteral("0"));
    QCOMPARE(labelText(*app, "pnlStatus"), QStringLiteral("Stopped"));
    QVERIFY(!button->isChecked());
    QVERIFY(app->context().events.text().startsWith(QStringLiteral("Data collection stopped\r\n")));
    QVERIFY(!app->collection().tmrPoll().isActive());
    QTest::qWait(relay.intervals.poll * 10);
    QCOMPARE(scans, 0);
    QCOMPARE(app->collection().PollCountdown(), 0);
}

void TestCollection::ticksInsideACycleDoNothing_data() {
    QTest::addColumn<bool>("reconnect");
    QTest::newRow("countdown") << false;
    QTest::newRow("reconnect") << true;
}

// The scan lets pending events through once per sample: a countdown tick then must not start a
// second cycle on the same samples, nor a reconnect tick reopen a connection under a batch.
void TestCollection::ticksInsideACycleDoNothing() {
    QFETCH(bool, reconnect);
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    relay.set("Data Collection", "PollRate", "0"); // every countdown tick is at zero
    relay.intervals.recheckConn = 10;
    auto app = relay.create();
    CollectionControl& collection = app->collection();
    auto& ticking =
        const_cast<QTimer&>(reconnect ? collection.tmrRecheckConn() : collection.tmrPoll());
    // Every connection check shows on the "Source db" label.
    QSignalSpy checks(&app->connections(), &Connections::sourceLabelChanged);
    int scans = 0;
    int depth = 0;
    int deepest = 0;
    qsizetype checksInsideScan = -1;
    app->steps().ScanSource = [&] {
        ++scans;
        deepest = std::max(deepest, ++depth);
        if (scans == 1) {
            collection.StartReconnect(); // as if the last check had found a side down
            const qsizetype before = checks.size();
            for (int tick = 0; tick < 3; ++tick) {
                QTimerEvent event(ticking.timerId());
                QCoreApplication::sendEvent(&ticking, &event);
            }
            checksInsideScan = checks.size() - before;
        }
        --depth;
    };
    QVERIFY(app->Load({}));
    QTRY_VERIFY(scans >= 2); // later ticks start their cycles as usual
    QCOMPARE(deepest, 1);
    QCOMPARE(checksInsideScan, 0);
    // Between cycles the reconnect tick checks, finds both sides up and stops itself.
    QTRY_VERIFY(!collection.tmrRecheckConn().isActive());
}

void TestCollection::switchedOffDuringACycleStaysAtZero() {
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    relay.set("Data Collection", "PollRate", "0");
    auto app = relay.create();
    int scans = 0;
    // The operator switches off while the scan runs; the cycle still ends normally.
    app->steps().ScanSource = [&] {
        ++scans;
        app->collection().SetCollectionOn(false);
    };
    QVERIFY(app->Load({}));
    QTRY_COMPARE(scans, 1);
    QTRY_VERIFY(!labelText(*app, "lblLastPoll").isEmpty());
    QCOMPARE(app->collection().PollCountdown(), 0);
    QCOMPARE(labelText(*app, "lblNextPoll"), QStringLiteral("0"));
}

int runCollectionTests(int argc, char** argv) {
    TestCollection tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_collection.moc"
