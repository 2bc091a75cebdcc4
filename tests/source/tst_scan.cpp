#include "AcquisitionRig.h"
#include "ScriptedPrompt.h"
#include "db/Connections.h"

#include <QtTest>

using namespace tqc;

namespace {

const QString ScanLine = QStringLiteral("Scan for new samples at 12:00:00");

QDateTime at(const QString& timeOfDay) {
    return QDateTime(QDate(2024, 3, 2), QTime::fromString(timeOfDay, QStringLiteral("HH:mm:ss")));
}

QStringList completed(int kcInspBatch) {
    return {ScanLines::Processing,
            QStringLiteral("Sample completed (Batch ID %1)").arg(kcInspBatch),
            QStringLiteral("Time (sec) = 0")};
}

QStringList messageProcedures(const DiagnosticLogs& logs) {
    QStringList procedures;
    for (const MessageRow& row : logs.messageLog().rows())
        procedures << row.procedure;
    return procedures;
}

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

qint64 batchCount(AcquisitionRig& rig) {
    return rig.target.db()
        .queryValue(QStringLiteral("SELECT COUNT(*) FROM xdatInspBatch"))
        .value_or(-1)
        .toLongLong();
}

} // namespace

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
    void everyTimeStampFormIsReadAndMatched_data();
    void everyTimeStampFormIsReadAndMatched();
    void aSourceWithoutATimeIndexIsToldOnce();
    void aSampleTheRelayCouldNotWriteIsRetriedNextScan_data();
    void aSampleTheRelayCouldNotWriteIsRetriedNextScan();
    void aSampleFailingForItsDataIsToldOnceAndTriedAgainAfterTheInterval_data();
    void aSampleFailingForItsDataIsToldOnceAndTriedAgainAfterTheInterval();
    void canceledSamples_data();
    void canceledSamples();
    void aSampleWithoutMachineOrHeaderGivesNoBatch_data();
    void aSampleWithoutMachineOrHeaderGivesNoBatch();
    void aRelayedSodimSampleStillOfferedIsReserved_data();
    void aRelayedSodimSampleStillOfferedIsReserved();
    void theCompletionLineQuotesTheNewestBatchShown();
    void aScanQueryThatDoesNotFitTheSourceKeepsTheConnection();
    void anUnknownSourceTypeSendsNoQuery();
    void aLostSourceConnectionIsClosedForTheNextCheckToReopen();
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
    QTest::addColumn<bool>("handled");
    QTest::addColumn<int>("expected");

    const QDateTime second = at("11:00:05");
    QStringList day; // 21 batches of D1, one per minute from 11:00:00
    for (int minute = 0; minute <= 20; ++minute)
        day << QStringLiteral("D1|2024-03-02 11:%1:00").arg(minute, 2, 10, QLatin1Char('0'));
    const int New = int(DupResult::New);
    const int Duplicate = int(DupResult::Duplicate);

    for (const auto& [engine, odbc, name] : targetKinds()) {
        const auto row = [&](const char* title) -> QTestData& {
            return QTest::addRow("%s: %s", name, title) << odbc;
        };
        row("same second, probe with milliseconds")
            << int(engine) << "D1" << QStringList{"D1|2024-03-02 11:00:05"} << second.addMSecs(900)
            << 7 << false << Duplicate;
        row("next second") << int(engine) << "D1" << QStringList{"D1|2024-03-02 11:00:05"}
                           << second.addSecs(1) << 7 << false << New;
        row("same second, same key")
            << int(engine) << "D1" << QStringList{"D1|2024-03-02 11:00:05|7"} << second << 7
            << false << Duplicate;
        row("same second, another key: another sample")
            << int(engine) << "D1" << QStringList{"D1|2024-03-02 11:00:05|7"} << second << 8
            << false << New;
        row("another device's batch")
            << int(engine) << "D1" << QStringList{"D2|2024-03-02 11:00:05"} << second << 7 << false
            << New;
        row("device without batches")
            << int(engine) << "D1" << QStringList{} << second << 7 << false << New;
        // Not only the newest batches count: a relayed sample far back stays relayed.
        row("the oldest of many batches")
            << int(engine) << "D1" << day << at("11:00:00") << 7 << false << Duplicate;
        row("device code with an apostrophe")
            << int(engine) << "D'1" << QStringList{"D'1|2024-03-02 11:00:05"} << second << 7
            << false << Duplicate;
        row("deleted by validation")
            << int(engine) << "D1" << QStringList{} << second << 7 << true << Duplicate;
    }
    // Only a server keeps fractions of a second in the batch date.
    QTest::addRow("PostgreSQL: stored with milliseconds")
        << false << int(Engine::Postgres) << "D1" << QStringList{"D1|2024-03-02 11:00:05.700"}
        << second << 7 << false << Duplicate;
}

void TestScan::duplicateTestComparesTheDevicesBatchesToTheSecond() {
    QFETCH(bool, odbc);
    QFETCH(int, engine);
    QFETCH(QString, device);
    QFETCH(QStringList, stored);
    QFETCH(QDateTime, probe);
    QFETCH(int, probeKey);
    QFETCH(bool, handled);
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
    if (handled)
        rig.handled.confirm(probe);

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

enum class Failure { TargetClosed, MachineTableAway, SaveFails, SaveMeetsALock };

void TestScan::aSampleTheRelayCouldNotWriteIsRetriedNextScan_data() {
    QTest::addColumn<int>("failure");
    QTest::addColumn<QStringList>("firstScan");
    QTest::addColumn<QString>("loggedBy");
    // SODIM: a sample that is reserved without a batch would be lost.
    QTest::addRow("target closed during the duplicate test")
        << int(Failure::TargetClosed) << QStringList{ScanLine, ScanLines::TargetUnreadable}
        << "CheckDup";
    QTest::addRow("machine table unreadable while reading the sample")
        << int(Failure::MachineTableAway)
        << QStringList{ScanLine, ScanLines::Processing, ScanLines::TargetUnreadable}
        << "MapInspItem";
    QTest::addRow("save failed with its target connection")
        << int(Failure::SaveFails)
        << QStringList{ScanLine, ScanLines::Processing, ScanLines::SaveFailed} << "";
    // Both connections answer, but a lock says nothing about the sample: not held back.
    QTest::addRow("save met a lock, connections fine")
        << int(Failure::SaveMeetsALock)
        << QStringList{ScanLine, ScanLines::Processing, ScanLines::SaveFailed} << "";
}

void TestScan::aSampleTheRelayCouldNotWriteIsRetriedNextScan() {
    QFETCH(int, failure);
    QFETCH(QStringList, firstScan);
    QFETCH(QString, loggedBy);
    AcquisitionRig rig("SODIM");
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    QVERIFY(rig.addSample(at("11:50:00")));
    Database& target = rig.target.db();
    const QString away = QStringLiteral("ALTER TABLE xlutMachine RENAME TO xlutMachineAway");
    const QString back = QStringLiteral("ALTER TABLE xlutMachineAway RENAME TO xlutMachine");
    switch (Failure(failure)) {
    case Failure::TargetClosed:
        target.close();
        break;
    case Failure::MachineTableAway:
        QVERIFY(target.exec(away));
        break;
    case Failure::SaveFails:
        rig.nextOutcomes << SaveOutcome::Failed;
        rig.failedSaveClosesTarget = true;
        break;
    case Failure::SaveMeetsALock:
        rig.nextOutcomes << SaveOutcome::FailedForNow;
        break;
    }

    QCOMPARE(rig.scan(), firstScan);
    QCOMPARE(rig.reserved, QList<qint32>{});
    if (!loggedBy.isEmpty())
        QCOMPARE(messageProcedures(rig.logs), QStringList{loggedBy});

    if (!target.isOpen())
        QVERIFY(target.open(rig.target.spec()));
    if (Failure(failure) == Failure::MachineTableAway)
        QVERIFY(target.exec(back));
    QCOMPARE(batchCount(rig), 0);
    QCOMPARE(rig.scan(), QStringList{ScanLine} + completed(1));
    QCOMPARE(rig.savedTimes().last(), QStringLiteral("11:50:00"));
}

enum class Poison { SaveRefused, NulInMachine, LongMachine };

void TestScan::aSampleFailingForItsDataIsToldOnceAndTriedAgainAfterTheInterval_data() {
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("poison");
    QTest::addColumn<QString>("told"); // %1: the sample's key
    const QString refused = QStringLiteral("Sample %1 not saved: %2. Next try in 10 minutes");
    QTest::addRow("save failed, both connections fine")
        << int(Engine::Sqlite) << int(Poison::SaveRefused)
        << "Sample %1 failed for a reason in its data (see above). Next try in 10 minutes";
    QTest::addRow("NUL in the machine")
        << int(Engine::Sqlite) << int(Poison::NulInMachine)
        << refused.arg("%1", "the text for kcMachine contains a NUL character");
    QTest::addRow("NUL in the machine, PostgreSQL")
        << int(Engine::Postgres) << int(Poison::NulInMachine)
        << refused.arg("%1", "the text for kcMachine contains a NUL character");
    QTest::addRow("51 characters for a 50-character column, PostgreSQL")
        << int(Engine::Postgres) << int(Poison::LongMachine)
        << refused.arg("%1", "the text for kcMachine has 51 characters, the column holds 50");
}

// Trying such a sample at every scan would only repeat the failure: it is told once, with its
// reason, and tried again once RetryFailedMinutes have passed.
void TestScan::aSampleFailingForItsDataIsToldOnceAndTriedAgainAfterTheInterval() {
    QFETCH(int, engine);
    QFETCH(int, poison);
    QFETCH(QString, told);
    if (Engine(engine) == Engine::Postgres)
        TQC_REQUIRE_PG();
    AcquisitionRig rig("SODIM", Engine(engine));
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    QString machine = QStringLiteral("M1");
    if (Poison(poison) == Poison::NulInMachine)
        machine = QStringLiteral("M") + QChar(u'\0') + QStringLiteral("1");
    if (Poison(poison) == Poison::LongMachine)
        machine = QString(51, u'M');
    if (Poison(poison) == Poison::SaveRefused)
        rig.nextOutcomes << SaveOutcome::Failed << SaveOutcome::Failed;
    const auto key = rig.addSample(at("11:50:00"), machine);
    QVERIFY(key);
    const auto scanLine = [&rig]() -> QString {
        return QStringLiteral("Scan for new samples at ") +
               rig.clock.now().toString(QStringLiteral("HH:mm:ss"));
    };

    QCOMPARE(rig.scan(), (QStringList{scanLine(), ScanLines::Processing, told.arg(*key)}));
    rig.clock.advance(9 * 60 * 1000);
    QCOMPARE(rig.scan(), QStringList{scanLine()}); // held back, silently
    rig.clock.advance(60 * 1000);
    QCOMPARE(rig.scan(), (QStringList{scanLine(), ScanLines::Processing})); // failed again
    int toldRows = 0;
    for (const MessageRow& row : rig.logs.messageLog().rows())
        toldRows += row.description == told.arg(*key) ? 1 : 0;
    QCOMPARE(toldRows, 1);
    QCOMPARE(batchCount(rig), 0);

    if (Poison(poison) == Poison::SaveRefused) { // its cause mended, the sample goes through
        rig.clock.advance(10 * 60 * 1000);
        QCOMPARE(rig.scan(), QStringList{scanLine()} + completed(1));
    }
}

void TestScan::canceledSamples_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("machine");
    QTest::addColumn<bool>("reserved");
    QTest::addColumn<QStringList>("secondScan");
    // The canceled sample (11:50) comes before a good one (11:55) in the same scan.
    const QStringList offeredAgain{ScanLine, ScanLines::Processing, ScanLines::Canceled,
                                   ScanLines::NoSamples};
    const QStringList leftTheScan{ScanLine, ScanLines::NoSamples};
    QTest::addRow("KC, unknown machine") << "KC"
                                         << "MX" << false << offeredAgain;
    QTest::addRow("KC, machine without default product") << "KC"
                                                         << "M2" << false << offeredAgain;
    QTest::addRow("SODIM, unknown machine") << "SODIM"
                                            << "MX" << true << leftTheScan;
    QTest::addRow("SODIM, machine without default product") << "SODIM"
                                                            << "M2" << true << leftTheScan;
}

void TestScan::canceledSamples() {
    QFETCH(QString, type);
    QFETCH(QString, machine);
    QFETCH(bool, reserved);
    QFETCH(QStringList, secondScan);
    AcquisitionRig rig(type);
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    QVERIFY(rig.target.addMachine({.kcMachine = "M2", .kcProductType = 3}));
    const auto canceled = rig.addSample(at("11:50:00"), machine);
    QVERIFY(canceled);
    const auto relayed = rig.addSample(at("11:55:00"));
    QVERIFY(relayed);

    QCOMPARE(rig.scan(),
             (QStringList{ScanLine, ScanLines::Processing, ScanLines::Canceled} + completed(1)));
    QCOMPARE(rig.savedTimes(), QStringList{"11:55:00"});
    QCOMPARE(rig.scan(), secondScan);
    // SODIM: the canceled sample is reserved at once; the relayed one, whose rows the stand-in
    // save leaves free, by the duplicate test of the second scan.
    QCOMPARE(rig.reserved,
             (reserved ? QList<qint32>{canceled->toInt(), relayed->toInt()} : QList<qint32>{}));
    QCOMPARE(rig.saved.size(), 1);
}

void TestScan::aSampleWithoutMachineOrHeaderGivesNoBatch_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("machine"); // a null text: no value in the machine column
    QTest::addColumn<bool>("complete");   // NEO: an incomplete batch has no header to relay
    QTest::addColumn<QString>("line");
    QTest::addRow("KC, blank machine") << "KC"
                                       << "  " << true << ScanLines::NoMachine;
    QTest::addRow("KC, no machine value") << "KC" << QString() << true << ScanLines::NoMachine;
    QTest::addRow("SODIM, blank machine") << "SODIM"
                                          << "" << true << ScanLines::NoMachine;
    QTest::addRow("NEO, incomplete batch") << "NEO"
                                           << "M1" << false << ScanLines::NotFound;
}

void TestScan::aSampleWithoutMachineOrHeaderGivesNoBatch() {
    QFETCH(QString, type);
    QFETCH(QString, machine);
    QFETCH(bool, complete);
    QFETCH(QString, line);
    AcquisitionRig rig(type);
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    if (complete)
        QVERIFY(rig.addSample(at("11:50:00"), machine));
    else
        QVERIFY(rig.source.addNeoBatch("N1", at("11:50:00"), machine, {}, {.IsComplete = false}));

    // Nothing is written or reserved, and the sample is offered again.
    for (int scan = 0; scan < 2; ++scan)
        QCOMPARE(rig.scan(), (QStringList{ScanLine, ScanLines::Processing, line}));
    QCOMPARE(rig.saved.size(), 0);
    QCOMPARE(rig.reserved, QList<qint32>{});
}

void TestScan::aRelayedSodimSampleStillOfferedIsReserved_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("keyless"); // the batch of that second keeps no key
    QTest::addColumn<bool>("reserved");
    QTest::addRow("SODIM, its own batch") << "SODIM" << false << true;
    // Only the time says it was relayed: the sample is left free.
    QTest::addRow("SODIM, a batch of that second without a key") << "SODIM" << true << false;
    QTest::addRow("KC: nothing to reserve") << "KC" << false << false;
}

void TestScan::aRelayedSodimSampleStillOfferedIsReserved() {
    QFETCH(QString, type);
    QFETCH(bool, keyless);
    QFETCH(bool, reserved);
    AcquisitionRig rig(type);
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    const auto key = rig.addSample(at("11:50:00"));
    QVERIFY(key);
    // A batch of that second: this sample's, written although the reservation of its rows
    // failed, or one that keeps no key.
    const QVariant batchSourceId = keyless ? QVariant() : QVariant(key->toInt());
    QVERIFY(rig.target.db().exec(
        QStringLiteral(
            "INSERT INTO xdatInspBatch (kcDevice, dtBatchDate, intSourceID) VALUES (?, ?, ?)"),
        {rig.settings.mapping.DeviceCode, QStringLiteral("2024-03-02 11:50:00"), batchSourceId}));

    QCOMPARE(rig.scan(), (QStringList{ScanLine, ScanLines::NoSamples}));
    QCOMPARE(rig.reserved, reserved ? QList<qint32>{key->toInt()} : QList<qint32>{});
    QCOMPARE(rig.scan(),
             (reserved ? QStringList{ScanLine} : QStringList{ScanLine, ScanLines::NoSamples}));
    QCOMPARE(rig.saved.size(), 0);
}

// The history's first row, as the history display shows it: after a batch that validation
// deleted, the newest batch still there.
void TestScan::theCompletionLineQuotesTheNewestBatchShown() {
    AcquisitionRig rig("KC");
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    QVERIFY(rig.addSample(at("11:50:00")));
    QVERIFY(rig.addSample(at("11:55:00")));
    rig.nextOutcomes << SaveOutcome::Saved << SaveOutcome::DeletedByValidation;

    QCOMPARE(rig.scan(), QStringList{ScanLine} + completed(1) + completed(1));
    QCOMPARE(rig.savedTimes(), (QStringList{"11:50:00", "11:55:00"}));
    QCOMPARE(rig.history.ShownBatchID(), 1);
}

// A source of another type, or one that lost a table: the connection works, so it stays open
// (no OFFLINE, no reconnect at every cycle); the error shows at each scan and is logged once.
void TestScan::aScanQueryThatDoesNotFitTheSourceKeepsTheConnection() {
    AcquisitionRig rig("KC");
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    Database& source = rig.source.db();
    QVERIFY(source.exec(QStringLiteral("ALTER TABLE SampleData RENAME TO SampleDataAway")));

    for (int scan = 0; scan < 2; ++scan) {
        const QStringList lines = rig.scan();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), ScanLine);
        QVERIFY2(lines.at(1).startsWith(ScanLines::ScanFailed) &&
                     lines.at(1).contains("SampleData"),
                 qPrintable(lines.at(1)));
    }
    QVERIFY(source.isOpen());
    QCOMPARE(messageProcedures(rig.logs), QStringList{"ScanSource"});

    QVERIFY(source.exec(QStringLiteral("ALTER TABLE SampleDataAway RENAME TO SampleData")));
    QVERIFY(rig.addSample(at("11:50:00")));
    QCOMPARE(rig.scan(), QStringList{ScanLine} + completed(1));
}

void TestScan::aLostSourceConnectionIsClosedForTheNextCheckToReopen() {
    TQC_REQUIRE_PG();
    AcquisitionRig rig("KC");
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    PgTestDatabase server;
    QVERIFY2(server.isReady(), qPrintable(server.error()));
    const Settings serverLogin = server.targetSettings();
    rig.settings.connections.dbSourceConnOption = serverLogin.connections.dbConnOption;
    rig.settings.connections.dbSourceServerKind = serverLogin.connections.dbServerKind;
    rig.settings.connections.dbSourceServer = serverLogin.connections.dbServer;
    rig.settings.connections.dbSourceDatabase = serverLogin.connections.dbDatabase;
    rig.settings.connections.dbSourceSAM = QStringLiteral("SSA");
    rig.settings.connections.dbSourceUserID = serverLogin.connections.dbTargetUserID;
    rig.settings.connections.dbSourceUserPassword.clear();
    ScriptedPrompt prompt;
    Connections connections(rig.settings, rig.events, rig.logs, prompt);
    connections.OpenSource();
    Database& source = connections.SourceConnection();
    QVERIFY2(source.isOpen(), qPrintable(source.firstErrorText()));
    ScanHooks hooks;
    hooks.ProcessEvents = nullptr;
    SourceScanner scanner({rig.settings, rig.sourceType, source, rig.target.db(), rig.defaults,
                           rig.mapping, rig.handled, rig.logs, rig.clock},
                          rig.reader, rig.events, hooks);

    // The server ends the session behind the relay's back; the connection object does not know.
    const auto backend = source.queryValue(QStringLiteral("SELECT pg_backend_pid()"));
    QVERIFY(backend);
    Database admin;
    QVERIFY2(admin.open(server.spec()), qPrintable(admin.firstErrorText()));
    QVERIFY(admin.queryValue(QStringLiteral("SELECT pg_terminate_backend(?, 10000)"),
                             {backend->toInt()}));
    admin.close();

    scanner.ScanSource();
    const QStringList lines = rig.events.text().split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.mid(0, 2), (QStringList{ScanLine, SourceErrorPrefix}));
    QVERIFY(!source.isOpen());
    QCOMPARE(messageProcedures(rig.logs), QStringList{"ScanSource"});

    // The next check shows the loss and reopens; the one after finds the source up again.
    connections.CheckConnectionsSource();
    QCOMPARE(connections.sourceLabel().text, ConnectionLabel::offline().text);
    QVERIFY(!connections.SourceConnected());
    connections.CheckConnectionsSource();
    QVERIFY(connections.SourceConnected());
}

// A source type the program does not know is a settings mistake, said as such: no query is sent,
// the connection stays as it was and nothing reaches the message log.
void TestScan::anUnknownSourceTypeSendsNoQuery() {
    AcquisitionRig rig("KC");
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    QVERIFY(rig.addSample(QDateTime(QDate(2024, 3, 2), QTime(11, 59))));
    rig.settings.mapping.dbSourceType = QStringLiteral("BANANA");
    rig.sourceType = SourceType{};
    QCOMPARE(rig.scan(),
             (QStringList{ScanLine, ScanLines::UnknownSourceType.arg(QStringLiteral("BANANA"))}));
    QVERIFY(rig.saved.isEmpty());
    QVERIFY(rig.source.db().isOpen());
    QCOMPARE(rig.logs.messageLog().size(), 0);
}

int runScanTests(int argc, char** argv) {
    TestScan test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scan.moc"
