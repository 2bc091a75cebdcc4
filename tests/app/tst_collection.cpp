/*
 * In-process tests of a relay's collection cycle: the countdown from PollRate to the scan, no
 * cycle while the target file is renamed away, switching collection off mid-countdown, and QTM
 * data files loaded from an active folder and relayed to the target. Each test replaces ScanSource
 * or calls the steps directly so it can count or trigger cycles, and reads the window's labels by
 * object name. runCollectionTests runs the class for the shared test executable.
 */
#include "RelayFixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace tqc;

namespace {

QString labelText(Application& app, const char* name) {
    return app.window().findChild<QLabel*>(QString::fromLatin1(name))->text();
}

// A relay fed by QTM files from "active" beside its settings (archived into "archive"), from a
// station L1 whose machine key MK1 names the machine "Maker One"; no automatic collection.
bool setUpQtmFiles(RelayFixture& relay) {
    const QDir folder(relay.folder());
    // mkpath also succeeds when the folder is already there, so a repeated call does not fail.
    if (!folder.mkpath("active") || !folder.mkpath("archive"))
        return false;
    relay.set("Data Collection", "PollEnable", "0");
    // Enabled takes -1 as its true value, as the Data Mapping Active keys do in the last test.
    for (const auto& [key, value] : {std::pair{"Enabled", QStringLiteral("-1")},
                                     {"LayoutCode", QStringLiteral("QTM")},
                                     {"FileExtension", QStringLiteral("csv")},
                                     {"PostLoadOption", QStringLiteral("1")},
                                     {"ActiveFolder", folder.filePath("active")},
                                     {"ArchiveFolder", folder.filePath("archive")}})
        relay.set("Data File Loading", key, value);
    // Section L1 gives the station's device code and names machine key MK1; the tests expect QTM-7
    // and Maker One on the relayed rows.
    relay.set("L1", "Device", "QTM-7");
    relay.set("L1", "MK1", "Maker One");
    return relay.isReady();
}

// A data file in the active folder, written a minute ago so that it has settled.
bool writeDataFile(RelayFixture& relay, const QString& name, const QByteArray& bytes) {
    QFile data(QDir(relay.folder()).filePath("active/" + name));
    // Each step must succeed, so a short write returns false; flush comes before setFileTime so
    // that no buffered bytes are written afterwards and give the file a new modification time.
    return data.open(QIODevice::WriteOnly) && data.write(bytes) == bytes.size() && data.flush() &&
           data.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                            QFileDevice::FileModificationTime);
}

} // namespace

class TestCollection : public QObject {
    Q_OBJECT
private slots:
    void countdownRunsFromPollRateAndTheCycleFollowsZero();
    void noCycleWhileTheTargetIsAwayAndOneWhenItReturns();
    void switchingOffMidCountdownShowsZeroAtOnce();
    void aQtmFilesDeviceCodeStaysOffTheWindow();
    void shortAndHeaderOnlyQtmFilesAreRelayed();
};

void TestCollection::countdownRunsFromPollRateAndTheCycleFollowsZero() {
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    relay.set("Data Collection", "PollRate", "10");
    auto app = relay.create();
    QStringList seen;
    // Countdown values and scans go into one list so their order can be checked: 10 down to 0,
    // then scan, then 10 again.
    connect(&app->collection(), &CollectionControl::countdownChanged, this,
            [&seen](int seconds) { seen << QString::number(seconds); });
    // The real scan is replaced, so no source is read and each cycle only adds "scan".
    app->steps().ScanSource = [&seen] { seen << QStringLiteral("scan"); };
    QVERIFY(app->loadAtStart({}));

    // By the time a scan and the restart at 10 have been seen the list may be longer, so only its
    // first 13 entries (11 counts, scan, 10) are compared.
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
    // PollRate 1 lets the countdown reach zero after a single step, so the repeated checks start
    // almost at once.
    relay.set("Data Collection", "PollRate", "1");
    const QString target = relay.targetPath();
    const QString away = target + QStringLiteral(".away");
    // Renaming the target's file away makes the connection probe fail without deleting the
    // database; renaming it back restores it unchanged.
    QVERIFY(QFile::rename(target, away));

    auto app = relay.create();
    int scans = 0;
    app->steps().ScanSource = [&scans] { ++scans; };
    // The spy counts targetLabelChanged emissions; six or more at countdown zero show that the
    // check keeps repeating.
    QSignalSpy checks(&app->connections(), &Connections::targetLabelChanged);
    QVERIFY(app->loadAtStart({}));
    QVERIFY(RelayFixture::waitForDelayedStartup(*app));
    QVERIFY(app->collection().collectionOn());

    // The countdown reaches zero and the check then repeats on every tick.
    QTRY_VERIFY(app->collection().pollCountdown() == 0 && checks.size() >= 6);
    // While the target is missing no scan runs, the countdown stays at 0 and the label shows
    // OFFLINE.
    QCOMPARE(scans, 0);
    QCOMPARE(labelText(*app, "lblNextPoll"), QStringLiteral("0"));
    QCOMPARE(labelText(*app, "lblTargetStat"), QStringLiteral("OFFLINE"));

    QVERIFY(QFile::rename(away, target));
    // After the rename back, a cycle runs and the label turns to CONNECTED; both are awaited with
    // QTRY.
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
    // The click happens inside the countdownChanged handler, while the countdown is at 5; the flag
    // keeps a later 5 from clicking again and switching collection back on.
    connect(&app->collection(), &CollectionControl::countdownChanged, this,
            [button, &clicked](int seconds) {
                if (seconds == 5 && !clicked) {
                    clicked = true;
                    QTest::mouseClick(button, Qt::LeftButton);
                }
            });
    QVERIFY(app->loadAtStart({}));
    QTRY_VERIFY(clicked);

    // Stopping resets the countdown to 0 at once rather than letting it run out.
    QVERIFY(!app->collection().collectionOn());
    QCOMPARE(app->collection().pollCountdown(), 0);

    QCOMPARE(labelText(*app, "lblNextPoll"), QStringLiteral("0"));
    QCOMPARE(labelText(*app, "pnlStatus"), QStringLiteral("Stopped"));
    QVERIFY(!button->isChecked());
    // The stop is logged as the first line of the event text, ending in CRLF.
    QVERIFY(app->context().events.text().startsWith(QStringLiteral("Data collection stopped\r\n")));
    QVERIFY(!app->collection().tmrPoll().isActive());
    // Waits ten poll intervals with the poll timer off; in that time no scan may run and the
    // countdown must stay at 0.
    QTest::qWait(relay.intervals.poll * 10);
    QCOMPARE(scans, 0);
    QCOMPARE(app->collection().pollCountdown(), 0);
}

// A QTM file names its station's device: the relay uses that code from then on, while the main
// window's Device field keeps showing the configured one.
void TestCollection::aQtmFilesDeviceCodeStaysOffTheWindow() {
    RelayFixture relay(QStringLiteral("QTM"));
    QVERIFY2(relay.isReady() && setUpQtmFiles(relay), qPrintable(relay.error()));
    // The file's first line names station L1 and machine key MK1 from setUpQtmFiles.
    QVERIFY(writeDataFile(relay, "1.csv", "L1,MK1,2024-05-01 10:00,1,1\nGW\n0.91\n"));

    auto app = relay.create();
    QVERIFY(app->loadAtStart({}));
    QVERIFY(RelayFixture::waitForDelayedStartup(*app));
    auto* device = app->window().findChild<QLineEdit*>(QStringLiteral("txtDevice"));
    // Before any file is loaded the Device field shows DEV1, the DeviceCode the fixture writes.
    QCOMPARE(device->text(), QStringLiteral("DEV1"));
    // LoadDataFiles is called directly, as PollEnable 0 keeps the cycle from doing it.
    app->steps().LoadDataFiles();
    // After loading, the mapping's DeviceCode is QTM-7, the Device of station L1, while the field
    // still shows DEV1.
    QCOMPARE(app->context().settings.mapping.DeviceCode, QStringLiteral("QTM-7"));
    QCOMPARE(device->text(), QStringLiteral("DEV1"));
}

// Settled QTM files are samples as they stand: one with fewer value lines than its batch size
// and one of only a header line both reach the target, with the individuals they hold.
void TestCollection::shortAndHeaderOnlyQtmFilesAreRelayed() {
    RelayFixture relay(QStringLiteral("QTM"));
    QVERIFY2(relay.isReady() && setUpQtmFiles(relay), qPrintable(relay.error()));
    TargetFixture& target = relay.target;
    // Target rows for product type 1, product P1, a machine named Maker One activated a day ago
    // and inspection item 10, which the relayed samples refer to.
    QVERIFY(target.addProductType(1, "Cigarette") && target.addProduct("P1", 1, 7, "Plain 85") &&
            target.addMachine({.kcMachine = "Maker One",
                               .kcProduct = "P1",
                               .kcProductType = 1,
                               .dtActivation = QDateTime::currentDateTime().addDays(-1)}) &&
            target.addInspItemLib(10, "Weight") && target.addInspItem(101, 10, 1, "0.000"));
    // Mapping slot 1 is active, reads the GW column and stores it as inspection item 10.
    relay.set("Data Mapping", "MachineField", "Machine");
    relay.set("Data Mapping", "1Active", "-1");
    relay.set("Data Mapping", "1Field", "GW");
    relay.set("Data Mapping", "1Item", "10");
    // now is cut to whole seconds so the formatted times compare equal to the dtBatchDate strings
    // read back.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    // The samples are 120 and 60 seconds old, so ORDER BY dtBatchDate returns the short file
    // first.
    const QString shortTime = now.addSecs(-120).toString("yyyy-MM-dd HH:mm:ss");
    const QString headerTime = now.addSecs(-60).toString("yyyy-MM-dd HH:mm:ss");
    // The header declares 3 but only two values follow; the expected batch size is 2, the number
    // of values actually present.
    QVERIFY(writeDataFile(relay, "1.csv",
                          "L1,MK1," + shortTime.toLatin1() + ",3,1\r\nGW\r\n0.91\r\n0.93\r\n"));
    QVERIFY(writeDataFile(relay, "2.csv", "L1,MK1," + headerTime.toLatin1() + ",3,1\r\n"));

    auto app = relay.create();
    QVERIFY(app->loadAtStart({}));
    QVERIFY(RelayFixture::waitForDelayedStartup(*app));
    app->steps().LoadDataFiles();
    // Both files leave the active folder and appear in the archive under their own names.
    QCOMPARE(QDir(relay.folder() + "/active").entryList(QDir::Files), QStringList{});
    QCOMPARE(QDir(relay.folder() + "/archive").entryList(QDir::Files),
             (QStringList{"1.csv", "2.csv"}));
    // The real ScanSource runs once so the loaded samples reach the target before it is queried.
    app->steps().ScanSource();

    QList<QStringList> batches;
    // One row per batch: date, machine, device and batch size, plus a subquery counting its
    // individual rows.
    const auto read = target.db().query(
        "SELECT b.dtBatchDate, b.kcMachine, b.kcDevice, b.intBatchSize, "
        "(SELECT COUNT(*) FROM xdatInspBatchIndv i WHERE i.kcInspBatch = b.kcInspBatch) "
        "FROM xdatInspBatch b ORDER BY b.dtBatchDate");
    QVERIFY2(read, qPrintable(target.db().firstErrorText()));
    // Every value is turned into a string; a NULL batch size reads as an empty string, which the
    // header-only sample expects.
    for (const QSqlRecord& record : *read) {
        QStringList row;
        for (int column = 0; column < record.count(); ++column)
            row << record.value(column).toString();
        batches << row;
    }
    QCOMPARE(batches, (QList<QStringList>{{shortTime, "Maker One", "QTM-7", "2", "2"},
                                          {headerTime, "Maker One", "QTM-7", "", "0"}}));
}

// Runs every slot of the class; the result of qExec is added up in main.
int runCollectionTests(int argc, char** argv) {
    TestCollection tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_collection.moc"
