#include "AcquisitionRig.h"
#include "source/KeyFloor.h"

#include <QtTest>

using namespace tqc;

namespace {

QDateTime at(const QString& timeOfDay) {
    return QDateTime(QDate(2024, 3, 2), QTime::fromString(timeOfDay, QStringLiteral("HH:mm:ss")));
}

qint64 batchesOf(AcquisitionRig& rig, qint64 key) {
    return rig.target.db()
        .queryValue(QStringLiteral("SELECT COUNT(*) FROM xdatInspBatch WHERE intSourceID = ?"),
                    {key})
        .value_or(-1)
        .toLongLong();
}

// What the floor file keeps for the rig's source.
KeyFloor kept(const AcquisitionRig& rig, const QString& path) {
    KeyFloor floor;
    floor.useFile(path, keyFloorSource(rig.settings));
    return floor;
}

bool writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// A window of three, five samples from 11:50 relayed, the floor kept in `path`.
bool relayFirstSamples(AcquisitionRig& rig, const QString& path) {
    rig.sourceType.ScanSamples = 3;
    if (!path.isEmpty())
        rig.scanner.useKeyFloorFile(path);
    for (const char* time : {"11:50:00", "11:51:00", "11:52:00", "11:53:00", "11:54:00"})
        if (!rig.addSample(at(time)))
            return false;
    rig.scan();
    return rig.saved.size() == 5;
}

} // namespace

class TestKeyFloor : public QObject {
    Q_OBJECT

private slots:
    void putOffSamplesStoredLateAreOfferedUntilRelayed_data();
    void putOffSamplesStoredLateAreOfferedUntilRelayed();
    void aPutOffSampleIsLetGoWhenItLeavesTheAgeLimit();
    void aLostConnectionLeavesTheSamplesAfterItAboveTheFloor();
    void theFileCountsForItsOwnSourceOnly_data();
    void theFileCountsForItsOwnSourceOnly();
    void aReplacedSourceIsLookedAtAfresh();
    void aFloorAboveEveryKeyLosesNoSampleStoredLate_data();
    void aFloorAboveEveryKeyLosesNoSampleStoredLate();
    void aFailedWriteIsToldOnceUntilAWriteWorks();
    void theOldestPutOffSampleMakesWayBeyondTheCap();
    void theSourceIsNamedWithoutItsLogin();
};

void TestKeyFloor::putOffSamplesStoredLateAreOfferedUntilRelayed_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("machine");
    QTest::addColumn<int>("saveOutcome"); // what the save says until it is mended; -1: saved
    for (const char* type : {"KC", "SNUS"}) {
        QTest::addRow("%s, canceled", type) << type << "MX" << -1;
        QTest::addRow("%s, no machine yet", type) << type << "" << -1;
        QTest::addRow("%s, failed for its data", type) << type << "M1" << int(SaveOutcome::Failed);
        QTest::addRow("%s, failing for now", type)
            << type << "M1" << int(SaveOutcome::FailedForNow);
    }
}

void TestKeyFloor::putOffSamplesStoredLateAreOfferedUntilRelayed() {
    // A sample stored late that cannot be relayed yet does not hold the floor, and is offered
    // again, also after a restart, until it goes through; then never again.
    QFETCH(QString, type);
    QFETCH(QString, machine);
    QFETCH(int, saveOutcome);
    AcquisitionRig rig(type);
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    QTemporaryDir folder;
    const QString path = folder.filePath("SourceKeyFloor.txt");
    QVERIFY(relayFirstSamples(rig, path));
    const auto added = rig.addSample(at("11:40:00"), machine);
    QVERIFY(added);
    const qint64 late = added->toLongLong();
    if (saveOutcome >= 0)
        rig.nextOutcomes = QList<SaveOutcome>(3, SaveOutcome(saveOutcome));

    rig.scan();
    rig.scan();
    const KeyFloor floor = kept(rig, path);
    QVERIFY(floor.value() >= late);
    QVERIFY(floor.putOffSamples().contains(late));
    SourceScanner restarted = rig.restartedScanner();
    restarted.useKeyFloorFile(path);
    restarted.ScanSource();
    QCOMPARE(batchesOf(rig, late), 0);

    // Mended (the machine known, the save working) and the retry due.
    QVERIFY(rig.target.addMachine({.kcMachine = "MX", .kcProduct = "P1", .kcProductType = 3}));
    QVERIFY(rig.source.db().exec(QStringLiteral("UPDATE %1 SET Machine = 'M1' WHERE %2 = ?")
                                     .arg(rig.sourceType.ScanTable, rig.sourceType.KeyField),
                                 {late}));
    rig.nextOutcomes.clear();
    rig.clock.advance(10 * 60 * 1000);
    restarted.ScanSource();
    QCOMPARE(batchesOf(rig, late), 1);

    SourceScanner again = rig.restartedScanner();
    again.useKeyFloorFile(path);
    again.ScanSource();
    QCOMPARE(batchesOf(rig, late), 1);
    QVERIFY(kept(rig, path).putOffSamples().isEmpty());
}

void TestKeyFloor::aPutOffSampleIsLetGoWhenItLeavesTheAgeLimit() {
    AcquisitionRig rig("KC");
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    QTemporaryDir folder;
    const QString path = folder.filePath("SourceKeyFloor.txt");
    QVERIFY(relayFirstSamples(rig, path));
    const auto late = rig.addSample(at("11:40:00"), "MX");
    QVERIFY(late);
    rig.scan();
    QVERIFY(kept(rig, path).putOffSamples().contains(late->toLongLong()));

    rig.clock.advance(21 * 60 * 1000); // 41 minutes old, the limit 30
    rig.scan();
    QVERIFY(kept(rig, path).putOffSamples().isEmpty());
    QCOMPARE(rig.savedTimes().count("11:40:00"), 0);
}

void TestKeyFloor::aLostConnectionLeavesTheSamplesAfterItAboveTheFloor() {
    // Once the target is gone, trying the next samples would only put them off as well.
    AcquisitionRig rig("KC");
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    QTemporaryDir folder;
    const QString path = folder.filePath("SourceKeyFloor.txt");
    QVERIFY(relayFirstSamples(rig, path));
    const auto first = rig.addSample(at("11:40:00"));
    const auto second = rig.addSample(at("11:41:00"));
    QVERIFY(first && second);
    rig.nextOutcomes << SaveOutcome::Failed;
    rig.failedSaveClosesTarget = true;

    rig.scan();
    QCOMPARE(rig.savedTimes().mid(5), QStringList{"11:40:00"});
    const KeyFloor floor = kept(rig, path);
    QVERIFY(floor.putOffSamples().contains(first->toLongLong()));
    QVERIFY(floor.value() < second->toLongLong());

    QVERIFY(rig.target.db().open(rig.target.spec()));
    rig.scan();
    QCOMPARE(batchesOf(rig, first->toLongLong()), 1);
    QCOMPARE(batchesOf(rig, second->toLongLong()), 1);
}

void TestKeyFloor::theFileCountsForItsOwnSourceOnly_data() {
    // <late>: the key of the sample stored late; <source>: this source as the file names it,
    // <type> its type and <rest> what follows the type.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("file"); // a null text: no file
    QTest::addColumn<bool>("relayed");
    QTest::addColumn<bool>("startedOver");
    for (const char* type : {"KC", "SNUS"}) {
        QTest::addRow("%s, no file", type) << type << QString() << true << false;
        QTest::addRow("%s, a bare floor as older versions kept it", type) << type << "<late>\n"
                                                                          << false << false;
        QTest::addRow("%s, this source's floor", type) << type << "source <source>\nfloor <late>\n"
                                                       << false << false;
        QTest::addRow("%s, another source file's floor", type)
            << type << "source <type> file /elsewhere/source.db\nfloor <late>\n"
            << true << false;
        QTest::addRow("%s, another source type's floor", type)
            << type << "source QTM<rest>\nfloor <late>\n"
            << true << false;
        QTest::addRow("%s, a floor above the source's keys", type)
            << type << "source <source>\nfloor 5000\n"
            << true << true;
    }
}

void TestKeyFloor::theFileCountsForItsOwnSourceOnly() {
    // The floor in the file says the late sample is dealt with: true only of this source.
    QFETCH(QString, type);
    QFETCH(QString, file);
    QFETCH(bool, relayed);
    QFETCH(bool, startedOver);
    AcquisitionRig rig(type);
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    QVERIFY(relayFirstSamples(rig, {}));
    const auto late = rig.addSample(at("11:40:00"));
    QVERIFY(late);
    QTemporaryDir folder;
    const QString path = folder.filePath("SourceKeyFloor.txt");
    const QString source = keyFloorSource(rig.settings);
    if (!file.isNull()) {
        file.replace("<late>", *late).replace("<source>", source);
        file.replace("<type>", type).replace("<rest>", source.mid(type.size()));
        QVERIFY(writeFile(path, file.toUtf8()));
    }

    SourceScanner restarted = rig.restartedScanner();
    restarted.useKeyFloorFile(path);
    restarted.ScanSource();
    QCOMPARE(rig.events.text().contains(ScanLines::KeysStartedOver.arg(5000)), startedOver);
    restarted.ScanSource();
    QCOMPARE(batchesOf(rig, late->toLongLong()), relayed ? 1 : 0);
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readLine().trimmed(), "source " + source.toUtf8());
}

void TestKeyFloor::aReplacedSourceIsLookedAtAfresh() {
    // The new database's keys start again below the floor and below the keys relayed from the
    // old one: a sample stored late there is still found.
    AcquisitionRig rig("SNUS");
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    QTemporaryDir folder;
    QVERIFY(relayFirstSamples(rig, folder.filePath("SourceKeyFloor.txt")));
    QVERIFY(rig.addSample(at("11:49:00"))); // a sixth old key, relayed as well
    rig.scan();
    for (const char* table : {"SampleIndv", "SampleData", "sqlite_sequence"})
        QVERIFY(rig.source.db().exec(QStringLiteral("DELETE FROM %1").arg(table)));
    // A copy of a relayed sample, three new ones, then one stored late.
    for (const char* time : {"11:54:00", "11:56:00", "11:57:00", "11:58:00"})
        QVERIFY(rig.addSample(at(time)));
    const auto late = rig.addSample(at("11:45:00"));
    QCOMPARE(late.value_or(""), "5");

    QVERIFY(rig.scan().contains(ScanLines::KeysStartedOver.arg(6)));
    rig.scan();
    QCOMPARE(rig.savedTimes().mid(6),
             (QStringList{"11:56:00", "11:57:00", "11:58:00", "11:45:00"}));
}

void TestKeyFloor::aFloorAboveEveryKeyLosesNoSampleStoredLate_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("ageLimit");
    for (const char* type : {"KC", "SNUS"}) {
        QTest::addRow("%s, age limit", type) << type << true;
        QTest::addRow("%s, no age limit", type) << type << false;
    }
}

void TestKeyFloor::aFloorAboveEveryKeyLosesNoSampleStoredLate() {
    // A restored source, or a damaged file, leaves the floor above every key. While the relay
    // was stopped three samples were stored late (older, lower keys than the new one) and one
    // new: the new one is relayed first, and the floor found too high must not then start at
    // it, nor lose the late ones behind it.
    QFETCH(QString, type);
    QFETCH(bool, ageLimit);
    AcquisitionRig rig(type);
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    QTemporaryDir folder;
    const QString path = folder.filePath("SourceKeyFloor.txt");
    QVERIFY(relayFirstSamples(rig, path));
    rig.settings.collection.AgeEnable = ageLimit;
    QVERIFY(
        writeFile(path, "source " + keyFloorSource(rig.settings).toUtf8() + "\nfloor 1000166\n"));
    QList<qint64> late;
    for (const char* time : {"11:40:00", "11:41:00", "11:42:00"}) {
        const auto added = rig.addSample(at(time));
        QVERIFY(added);
        late << added->toLongLong();
    }
    QVERIFY(rig.addSample(at("11:55:00")));

    SourceScanner restarted = rig.restartedScanner();
    restarted.useKeyFloorFile(path);
    restarted.ScanSource();
    QVERIFY(rig.events.text().contains(ScanLines::KeysStartedOver.arg(1000166)));
    restarted.ScanSource();
    SourceScanner again = rig.restartedScanner();
    again.useKeyFloorFile(path);
    again.ScanSource();

    QCOMPARE(rig.savedTimes().mid(5),
             (QStringList{"11:55:00", "11:40:00", "11:41:00", "11:42:00"}));
    for (const qint64 key : late)
        QCOMPARE(batchesOf(rig, key), 1);
    QVERIFY(kept(rig, path).value() >= late.last());
}

void TestKeyFloor::aFailedWriteIsToldOnceUntilAWriteWorks() {
    AcquisitionRig rig("KC");
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    QTemporaryDir folder;
    // A file where the folder should be: nobody can write there, whatever their rights.
    const QString blocker = folder.filePath("blocker");
    QVERIFY(writeFile(blocker, "x"));
    const QString path = blocker + "/SourceKeyFloor.txt";
    const auto told = [&rig] {
        int count = 0;
        for (const MessageRow& row : rig.logs.messageLog().rows())
            count +=
                row.procedure == "ScanSource" && row.description.contains("could not be written");
        return count;
    };
    const auto scanAnother = [&rig](const char* time) {
        return rig.addSample(at(time)) &&
               rig.scan().filter("SourceKeyFloor.txt\" could not be written").size() == 1;
    };

    QVERIFY(relayFirstSamples(rig, path));
    QVERIFY(rig.events.text().contains("SourceKeyFloor.txt\" could not be written"));
    QCOMPARE(told(), 1);
    QVERIFY(!scanAnother("11:55:00"));
    QCOMPARE(told(), 1);

    QVERIFY(QFile::remove(blocker) && QDir(folder.path()).mkdir("blocker"));
    QVERIFY(!scanAnother("11:56:00"));
    QVERIFY(QFile::exists(path));
    QVERIFY(QDir(blocker).removeRecursively() && writeFile(blocker, "x"));
    QVERIFY(scanAnother("11:57:00"));
    QCOMPARE(told(), 2);
}

void TestKeyFloor::theOldestPutOffSampleMakesWayBeyondTheCap() {
    QTemporaryDir folder;
    const QString path = folder.filePath("SourceKeyFloor.txt");
    const QString source = "KC file /data/kc.db";
    KeyFloor floor;
    floor.useFile(path, source);
    const QDateTime start = at("08:00:00");
    // Keys and times in opposite orders: the oldest time goes first, not the lowest key.
    for (int i = 0; i < KeyFloor::MaxPutOff; ++i)
        QVERIFY(!floor.putOff(5000 - i, start.addSecs(i)));
    QCOMPARE(floor.putOff(9000, start.addSecs(-1)), std::optional<qint64>(9000));
    QCOMPARE(floor.putOff(1, start.addSecs(KeyFloor::MaxPutOff)), std::optional<qint64>(5000));
    floor.raise(9500);
    QVERIFY(!floor.save());

    KeyFloor reread;
    reread.useFile(path, source);
    QCOMPARE(reread.value(), std::optional<qint64>(9500));
    QVERIFY(reread.putOffSamples() == floor.putOffSamples());
    QCOMPARE(reread.putOffSamples().value(1), start.addSecs(KeyFloor::MaxPutOff));

    // A file holding more than the cap is read down to it, the oldest let go.
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    for (int i = 1; i <= 5; ++i)
        file.write("putoff " + QByteArray::number(20000 + i) + ' ' +
                   start.addSecs(-i).toString(Qt::ISODateWithMs).toLatin1() + '\n');
    file.close();
    KeyFloor overfull;
    overfull.useFile(path, source);
    QVERIFY(overfull.putOffSamples() == floor.putOffSamples());
}

void TestKeyFloor::theSourceIsNamedWithoutItsLogin() {
    Settings settings;
    settings.mapping.dbSourceType = "KC";
    settings.connections.dbSourceFile = "/data/kc.db";
    QCOMPARE(keyFloorSource(settings), "KC file /data/kc.db");
    settings.connections.dbSourceConnOption = DatabaseServerOption;
    settings.connections.dbSourceServerKind = "POSTGRESQL";
    settings.connections.dbSourceServer = "lab-db";
    settings.connections.dbSourceDatabase = "kc\nline";
    settings.connections.dbSourceUserID = "reader";
    settings.connections.dbSourceUserPassword = "secret";
    QCOMPARE(keyFloorSource(settings), "KC POSTGRESQL lab-db kc\\nline");
}

QTEST_GUILESS_MAIN(TestKeyFloor)
#include "tst_keyfloor.moc"
