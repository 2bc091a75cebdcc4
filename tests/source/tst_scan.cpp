#include "AcquisitionRig.h"

#include <QtTest>

using namespace tqc;
using namespace tqc::ScanCases;

namespace {

struct TargetKind {
    Engine engine;
    bool odbc;
    const char* name;
};

// The targets a scan test runs against: PostgreSQL also through ODBC (psqlODBC), the path a
// SQL Server target takes.
QList<TargetKind> targetKinds() {
    return {{Engine::Sqlite, false, "SQLite"},
            {Engine::Postgres, false, "PostgreSQL"},
            {Engine::Postgres, true, "PostgreSQL ODBC"}};
}

TargetFixture::Reach reachOf(bool odbc) {
    return odbc ? TargetFixture::Reach::Odbc : TargetFixture::Reach::Native;
}

} // namespace

// Which samples a scan relays, in which order: the window, the age limit, the duplicate test,
// the catch-up behind the window, samples stored late, and the forms a time stamp takes.
class TestScan : public QObject {
    Q_OBJECT
private slots:
    void newSamplesAreRelayedOldestFirstWithinTheAgeLimit_data();
    void newSamplesAreRelayedOldestFirstWithinTheAgeLimit();
    void duplicateTestComparesTheDevicesBatchesToTheSecond_data();
    void duplicateTestComparesTheDevicesBatchesToTheSecond();
    void aGapLongerThanTheWindowIsRelayedOnceOldestFirst_data();
    void aGapLongerThanTheWindowIsRelayedOnceOldestFirst();
    void samplesStoredLateAreRelayedOnceAfterARestart_data();
    void samplesStoredLateAreRelayedOnceAfterARestart();
    void futureDatedSamplesDoNotHideNewerOnes();
    void twoSamplesInOneSecondAreTwo();
    void anEmptyDeviceCodeSavesASampleOnce_data();
    void anEmptyDeviceCodeSavesASampleOnce();
    void aSampleBesideADeletedOneInItsSecondIsRelayed_data();
    void aSampleBesideADeletedOneInItsSecondIsRelayed();
    void everyTimeStampFormIsReadAndMatched_data();
    void everyTimeStampFormIsReadAndMatched();
    void aSourceWithoutATimeIndexIsToldOnce();
};

void TestScan::newSamplesAreRelayedOldestFirstWithinTheAgeLimit_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("ageEnable");
    QTest::addColumn<QStringList>("expectedTimes");
    // At 12:00:00 with MaxAge 30, 11:29:59 is 31 minute boundaries back (though only 30 min 1 s)
    // and 11:30:59 is 30 boundaries back.
    const QStringList withinLimit{"11:30:59", "11:45:00", "11:59:00"};
    for (const char* type : {"SODIM", "KC", "SNUS", "QTM", "NEO"})
        QTest::addRow("%s, age limit 30", type) << type << true << withinLimit;
    QTest::addRow("KC, no age limit") << "KC" << false << (QStringList{"11:29:59"} + withinLimit);
}

void TestScan::newSamplesAreRelayedOldestFirstWithinTheAgeLimit() {
    QFETCH(QString, type);
    QFETCH(bool, ageEnable);
    QFETCH(QStringList, expectedTimes);
    AcquisitionRig rig(type);
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    rig.settings.collection.AgeEnable = ageEnable;
    for (const char* time : {"11:45:00", "11:29:59", "11:59:00", "11:30:59"})
        QVERIFY2(rig.addSample(at(time)), qPrintable(rig.source.error()));

    QStringList lines{ScanLine};
    QStringList hooks;
    for (int batch = 1; batch <= expectedTimes.size(); ++batch) {
        lines += completed(batch);
        hooks << "state off"
              << "events"
              << "save"
              << "events";
    }
    hooks << "state on";
    QCOMPARE(rig.scan(), lines);
    QCOMPARE(rig.savedTimes(), expectedTimes);
    QCOMPARE(rig.hookCalls, hooks);

    // The next scan finds every one of them in the target.
    QCOMPARE(rig.scan(),
             QStringList{ScanLine} + QStringList(expectedTimes.size(), ScanLines::NoSamples));
    QCOMPARE(rig.saved.size(), expectedTimes.size());
}

void TestScan::duplicateTestComparesTheDevicesBatchesToTheSecond_data() {
    QTest::addColumn<bool>("odbc"); // the target reached through ODBC
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QStringList>("stored"); // "device|dtBatchDate[|intSourceID]"
    QTest::addColumn<QDateTime>("probe");
    QTest::addColumn<int>("probeKey");
    QTest::addColumn<int>("deletedKey"); // the key of a sample of the probe's second that
                                         // validation deleted; 0: none
    QTest::addColumn<int>("expected");

    const QDateTime second = at("11:00:05");
    QStringList day; // 21 batches of D1, one per minute from 11:00:00
    for (int minute = 0; minute <= 20; ++minute)
        day << QStringLiteral("D1|2024-03-02 11:%1:00").arg(minute, 2, 10, QLatin1Char('0'));
    const int newResult = int(DupResult::New);
    const int duplicateResult = int(DupResult::Duplicate);

    for (const auto& [engine, odbc, name] : targetKinds()) {
        const auto row = [&](const char* title) -> QTestData& {
            return QTest::addRow("%s: %s", name, title) << odbc;
        };
        row("same second, probe with milliseconds")
            << int(engine) << "D1" << QStringList{"D1|2024-03-02 11:00:05"} << second.addMSecs(900)
            << 7 << 0 << duplicateResult;
        row("next second") << int(engine) << "D1" << QStringList{"D1|2024-03-02 11:00:05"}
                           << second.addSecs(1) << 7 << 0 << newResult;
        row("same second, same key")
            << int(engine) << "D1" << QStringList{"D1|2024-03-02 11:00:05|7"} << second << 7 << 0
            << duplicateResult;
        row("same second, another key: another sample")
            << int(engine) << "D1" << QStringList{"D1|2024-03-02 11:00:05|7"} << second << 8 << 0
            << newResult;
        row("another device's batch")
            << int(engine) << "D1" << QStringList{"D2|2024-03-02 11:00:05"} << second << 7 << 0
            << newResult;
        row("device without batches")
            << int(engine) << "D1" << QStringList{} << second << 7 << 0 << newResult;
        // Not only the newest batches count: a relayed sample far back stays relayed.
        row("the oldest of many batches")
            << int(engine) << "D1" << day << at("11:00:00") << 7 << 0 << duplicateResult;
        row("device code with an apostrophe")
            << int(engine) << "D'1" << QStringList{"D'1|2024-03-02 11:00:05"} << second << 7 << 0
            << duplicateResult;
        // The batches carry the empty text; a read for NULL would find none of them.
        row("empty device code") << int(engine) << QString() << QStringList{"|2024-03-02 11:00:05"}
                                 << second << 7 << 0 << duplicateResult;
        row("deleted by validation")
            << int(engine) << "D1" << QStringList{} << second << 7 << 7 << duplicateResult;
        row("another sample of its second deleted by validation")
            << int(engine) << "D1" << QStringList{} << second << 7 << 8 << newResult;
    }
    // Only a server keeps fractions of a second in the batch date.
    QTest::addRow("PostgreSQL: stored with milliseconds")
        << false << int(Engine::Postgres) << "D1" << QStringList{"D1|2024-03-02 11:00:05.700"}
        << second << 7 << 0 << duplicateResult;
}

void TestScan::duplicateTestComparesTheDevicesBatchesToTheSecond() {
    QFETCH(bool, odbc);
    QFETCH(int, engine);
    QFETCH(QString, device);
    QFETCH(QStringList, stored);
    QFETCH(QDateTime, probe);
    QFETCH(int, probeKey);
    QFETCH(int, deletedKey);
    QFETCH(int, expected);
    if (Engine(engine) == Engine::Postgres)
        TQC_REQUIRE_PG();
    AcquisitionRig rig("KC", Engine(engine), reachOf(odbc));
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    rig.settings.mapping.DeviceCode = device;
    for (const QString& batch : stored) {
        const QStringList parts = batch.split(u'|');
        const QVariant key = parts.size() > 2 ? QVariant(parts.at(2).toInt()) : QVariant();
        QVERIFY2(rig.target.db().exec(QStringLiteral("INSERT INTO xdatInspBatch (kcDevice, "
                                                     "dtBatchDate, intSourceID) VALUES (?, ?, ?)"),
                                      {parts.at(0), parts.at(1), key}),
                 qPrintable(rig.target.db().firstErrorText()));
    }
    if (deletedKey != 0)
        rig.handled.confirm(probe, {deletedKey, {}});

    QCOMPARE(int(rig.scanner.CheckDup(probe, {probeKey, {}})), expected);
}

void TestScan::samplesStoredLateAreRelayedOnceAfterARestart_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("floorKept"); // false: the first start of a program that kept none
    for (const char* type : {"KC", "SNUS", "SODIM"}) {
        QTest::addRow("%s, floor kept", type) << type << true;
        QTest::addRow("%s, no floor kept", type) << type << false;
    }
}

void TestScan::samplesStoredLateAreRelayedOnceAfterARestart() {
    // Stored after newer samples were relayed, dated behind a full window: found by their keys,
    // while the relay runs and after it has been stopped and started again.
    QFETCH(QString, type);
    QFETCH(bool, floorKept);
    AcquisitionRig rig(type);
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    rig.sourceType.ScanSamples = 3;
    QTemporaryDir folder;
    const QString floorFile = folder.filePath("SourceKeyFloor.txt");
    rig.scanner.useKeyFloorFile(floorFile);
    for (const char* time : {"11:50:00", "11:51:00", "11:52:00", "11:53:00", "11:54:00"})
        QVERIFY(rig.addSample(at(time)));
    rig.scan();
    QVERIFY(rig.addSample(at("11:40:00")));
    QVERIFY(rig.scan().contains(ScanLines::StoredLate.arg(1).arg(1)));
    QCOMPARE(rig.savedTimes().size(), 6);
    QCOMPARE(rig.savedTimes().last(), "11:40:00");

    // While the relay is stopped: two more stored out of their time order, and a new one.
    for (const char* time : {"11:42:00", "11:41:00", "11:55:00"})
        QVERIFY(rig.addSample(at(time)));
    SourceScanner restarted = rig.restartedScanner();
    if (floorKept)
        restarted.useKeyFloorFile(floorFile);
    restarted.ScanSource();
    QVERIFY(rig.events.text().contains(ScanLines::StoredLate.arg(2).arg(2)));
    QCOMPARE(rig.savedTimes().mid(6), (QStringList{"11:55:00", "11:41:00", "11:42:00"}));

    // Relayed once: the next scans, and another restart, find nothing new.
    restarted.ScanSource();
    SourceScanner again = rig.restartedScanner();
    if (floorKept)
        again.useKeyFloorFile(floorFile);
    again.ScanSource();
    QCOMPARE(rig.savedTimes().size(), 9);
    QCOMPARE(batchCount(rig), 9);
}

void TestScan::aGapLongerThanTheWindowIsRelayedOnceOldestFirst_data() {
    QTest::addColumn<bool>("odbc");
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("catchUpSamples");
    QTest::addColumn<int>("closeAfter"); // samples saved when a close comes in; 0: none
    for (const auto& [engine, odbc, name] : targetKinds()) {
        QTest::addRow("%s, in one scan", name) << odbc << int(engine) << 1000 << 0;
        QTest::addRow("%s, ten per scan", name) << odbc << int(engine) << 10 << 0;
        QTest::addRow("%s, closed after 4 samples, then restarted", name)
            << odbc << int(engine) << 1000 << 4;
    }
}

// Collection stopped, or the target down, for longer than ScanSamples samples: every sample
// within the age limit is relayed once, oldest first, whatever the scans and restarts between.
void TestScan::aGapLongerThanTheWindowIsRelayedOnceOldestFirst() {
    QFETCH(bool, odbc);
    QFETCH(int, engine);
    QFETCH(int, catchUpSamples);
    QFETCH(int, closeAfter);
    if (Engine(engine) == Engine::Postgres)
        TQC_REQUIRE_PG();
    AcquisitionRig rig("KC", Engine(engine), reachOf(odbc));
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    rig.sourceType.ScanSamples = 3;
    rig.settings.collection.CatchUpSamples = qint16(catchUpSamples);
    QVERIFY(rig.addSample(at("11:29:00"))); // beyond the age limit of 30 minutes
    QStringList expected;
    for (int minute = 31; minute <= 59; ++minute) { // stored newest first
        const QString time = QStringLiteral("11:%1:00").arg(90 - minute);
        QVERIFY(rig.addSample(at(time)));
        expected.prepend(time);
    }
    if (closeAfter > 0)
        rig.stopRequested = [&rig, closeAfter] { return rig.saved.size() >= closeAfter; };

    const QStringList first = rig.scan();
    if (closeAfter > 0) {
        // The sample in hand is finished; nothing after it is begun.
        QCOMPARE(rig.saved.size(), closeAfter);
        QCOMPARE(first.last(), ScanLines::Stopped);
        QCOMPARE(batchCount(rig), closeAfter);
        rig.stopRequested = nullptr;
        SourceScanner restarted = rig.restartedScanner();
        restarted.ScanSource();
    }
    for (int scan = 0; scan < 5; ++scan)
        rig.scan();
    QCOMPARE(rig.savedTimes(), expected);
    QCOMPARE(batchCount(rig), expected.size());
    if (catchUpSamples == 10)
        QVERIFY(first.contains(ScanLines::CatchingUp.arg(26).arg(10)));
}

// Samples stamped years ahead would fill the window for good: the scan reads past them and says
// once that they are there.
void TestScan::futureDatedSamplesDoNotHideNewerOnes() {
    AcquisitionRig rig("KC");
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    rig.sourceType.ScanSamples = 3;
    for (int day = 1; day <= 5; ++day)
        QVERIFY(rig.addSample(QDateTime(QDate(2099, 1, day), QTime(8, 0))));
    QVERIFY(rig.addSample(at("12:04:59"))); // within the drift allowed
    for (const char* time : {"11:50:00", "11:51:00", "11:52:00", "11:53:00"})
        QVERIFY(rig.addSample(at(time)));

    const QString told = ScanLines::FutureSamples.arg("2099-01-05 08:00:00");
    const QStringList first = rig.scan();
    QCOMPARE(first.count(told), 1);
    QCOMPARE(rig.savedTimes(),
             (QStringList{"11:50:00", "11:51:00", "11:52:00", "11:53:00", "12:04:59"}));
    QCOMPARE(rig.scan(), (QStringList{ScanLine} + QStringList(3, ScanLines::NoSamples)));
    QCOMPARE(rig.logs.messageLog().rows().last().description, told);
    QCOMPARE(rig.saved.size(), 5);
}

void TestScan::twoSamplesInOneSecondAreTwo() {
    AcquisitionRig rig("KC");
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    QVERIFY(rig.addSample(at("11:50:00")));
    QVERIFY(rig.addSample(at("11:50:00")));

    QCOMPARE(rig.scan(), QStringList{ScanLine} + completed(1) + completed(2));
    QCOMPARE(rig.scan(), (QStringList{ScanLine, ScanLines::NoSamples, ScanLines::NoSamples}));
    QCOMPARE(rig.saved.size(), 2);
    QVERIFY(rig.saved.at(0).SourceID != rig.saved.at(1).SourceID);
}

void TestScan::anEmptyDeviceCodeSavesASampleOnce_data() {
    QTest::addColumn<int>("engine");
    QTest::addColumn<bool>("odbc");
    for (const auto& [engine, odbc, name] : targetKinds())
        QTest::addRow("%s", name) << int(engine) << odbc;
}

// Start-up refuses an empty device code, but a relay that has one all the same must still find
// the samples it saved.
void TestScan::anEmptyDeviceCodeSavesASampleOnce() {
    QFETCH(int, engine);
    QFETCH(bool, odbc);
    if (Engine(engine) == Engine::Postgres)
        TQC_REQUIRE_PG();
    AcquisitionRig rig("KC", Engine(engine), reachOf(odbc));
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    rig.settings.mapping.DeviceCode = QString();
    QVERIFY2(rig.addSample(at("11:45:00")), qPrintable(rig.source.error()));

    QCOMPARE(rig.scan(), QStringList{ScanLine} + completed(1));
    for (int again = 0; again < 3; ++again)
        QCOMPARE(rig.scan(), (QStringList{ScanLine, ScanLines::NoSamples}));
    QCOMPARE(rig.savedTimes(), QStringList{"11:45:00"});
}

void TestScan::aSampleBesideADeletedOneInItsSecondIsRelayed_data() {
    QTest::addColumn<bool>("restart"); // the program restarts before the passing sample comes
    QTest::newRow("in one scan") << false;
    QTest::newRow("after a restart") << true;
}

void TestScan::aSampleBesideADeletedOneInItsSecondIsRelayed() {
    // Validation deletes the first sample of 11:50:00; the other one of that second passes.
    QFETCH(bool, restart);
    AcquisitionRig rig("KC");
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    QTemporaryDir folder;
    QVERIFY(rig.handled.useFile(folder.filePath("HandledSamples.txt")));
    QVERIFY(rig.addSample(at("11:50:00")));
    rig.nextOutcomes << SaveOutcome::DeletedByValidation;
    if (restart) {
        rig.scan();
        QVERIFY(rig.handled.useFile(rig.handled.filePath()));
    }
    QVERIFY(rig.addSample(at("11:50:00")));
    SourceScanner scanner = rig.restartedScanner();

    scanner.ScanSource();
    QCOMPARE(rig.saved.size(), 2);
    QVERIFY(rig.saved.at(0).SourceID != rig.saved.at(1).SourceID);
    QCOMPARE(batchCount(rig), 1);
    QVERIFY(rig.handled.useFile(rig.handled.filePath()));
    QCOMPARE(rig.scan(), (QStringList{ScanLine, ScanLines::NoSamples, ScanLines::NoSamples}));
    QCOMPARE(rig.saved.size(), 2);
}

void TestScan::everyTimeStampFormIsReadAndMatched_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("readable"); // read as 2024-03-02 11:50:00 on this computer's clock
    const QDateTime local = at("11:50:00");
    QTest::newRow("plain") << "2024-03-02 11:50:00" << true;
    QTest::newRow("T") << "2024-03-02T11:50:00" << true;
    QTest::newRow("fraction") << "2024-03-02 11:50:00.250" << true;
    QTest::newRow("T and fraction") << "2024-03-02T11:50:00.250" << true;
    QTest::newRow("offset +05:00") << local.toOffsetFromUtc(5 * 3600).toString(Qt::ISODate) << true;
    QTest::newRow("offset -03:30")
        << local.toOffsetFromUtc(-(3 * 3600 + 1800)).toString(Qt::ISODate) << true;
    QTest::newRow("UTC") << local.toUTC().toString(Qt::ISODate) << true;
    QTest::newRow("US order") << "03/02/2024 11:50:00" << false;
    QTest::newRow("30 February") << "2024-02-30 11:50:00" << false;
    QTest::newRow("epoch seconds") << "1709380200" << false;
    QTest::newRow("words") << "ten to twelve" << false;
}

// A source written by another program may keep its time stamps in any form its engine returns.
void TestScan::everyTimeStampFormIsReadAndMatched() {
    QFETCH(QString, stored);
    QFETCH(bool, readable);
    AcquisitionRig rig("KC");
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    Database& source = rig.source.db();
    // The same table without the check that keeps the fixture's times in one form.
    QVERIFY(source.exec(QStringLiteral("DROP TABLE SampleData")));
    QVERIFY(source.exec(QStringLiteral("CREATE TABLE SampleData (SampleNumber INTEGER PRIMARY "
                                       "KEY, Time TEXT, Machine TEXT, Product TEXT, Shift TEXT, "
                                       "WorkOrder TEXT)")));
    QVERIFY(source.exec(QStringLiteral("INSERT INTO SampleData (SampleNumber, Time, Machine) "
                                       "VALUES (501, ?, 'M1')"),
                        {stored}));
    QVERIFY(source.exec(QStringLiteral("CREATE INDEX ix_SampleData_Time ON SampleData (Time)")));
    QVERIFY(source.exec(
        QStringLiteral("INSERT INTO RodData (SampleNumber, Rod, Weight) VALUES (501, 1, 0.71)")));

    if (readable) {
        QCOMPARE(rig.scan(), QStringList{ScanLine} + completed(1));
        QCOMPARE(rig.saved.size(), 1);
        QCOMPARE(rig.saved.first().dtBatchDate, QStringLiteral("2024-03-02 11:50:00"));
        QCOMPARE(rig.scan(), (QStringList{ScanLine, ScanLines::NoSamples}));
        QCOMPARE(rig.saved.size(), 1);
        return;
    }
    // Said once, with the sample's key, not at every scan.
    const QString told = ScanLines::UnreadableTime.arg("501", stored);
    QCOMPARE(rig.scan(), (QStringList{ScanLine, told}));
    QCOMPARE(rig.scan(), QStringList{ScanLine});
    QCOMPARE(rig.saved.size(), 0);
    QCOMPARE(rig.logs.messageLog().size(), 1);
    QCOMPARE(rig.logs.messageLog().rows().first().description, told);
}

void TestScan::aSourceWithoutATimeIndexIsToldOnce() {
    AcquisitionRig indexed("KC");
    QVERIFY2(indexed.isReady(), qPrintable(indexed.error()));
    QCOMPARE(indexed.scan(), QStringList{ScanLine});
    AcquisitionRig unindexed("KC");
    QVERIFY2(unindexed.isReady(), qPrintable(unindexed.error()));
    QVERIFY(unindexed.source.db().exec(QStringLiteral("DROP INDEX ix_SampleData_Time")));

    const QString told = ScanLines::NoTimeIndex.arg("Time", "SampleData");
    QCOMPARE(unindexed.scan(), (QStringList{ScanLine, told}));
    QCOMPARE(unindexed.scan(), QStringList{ScanLine});
    QCOMPARE(unindexed.logs.messageLog().rows().last().description, told);
}

int runScanTests(int argc, char** argv) {
    TestScan test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scan.moc"
