#include "AcquisitionRig.h"
#include "ParsedRows.h"
#include "fileload/DataFileLoader.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace tqc;

// A crash between a data file's source commit and its archiving leaves the file in the active
// folder, and the restarted relay loads it again: the source then holds the sample twice. The
// scan's duplicate test (the device's batches, to the second: the loader's keys do not tell
// samples apart) must keep it to one batch.
class TestReload : public QObject {
    Q_OBJECT
private slots:
    void aReloadedFileIsNotRelayedTwice_data();
    void aReloadedFileIsNotRelayedTwice();
};

void TestReload::aReloadedFileIsNotRelayedTwice_data() {
    QTest::addColumn<bool>("scanBeforeTheCrash");
    QTest::newRow("relayed, then reloaded") << true;
    QTest::newRow("reloaded before the first scan") << false;
}

void TestReload::aReloadedFileIsNotRelayedTwice() {
    QFETCH(bool, scanBeforeTheCrash);
    AcquisitionRig relay("SNUS");
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    QTemporaryDir folders;
    QVERIFY(QDir(folders.path()).mkpath("active") && QDir(folders.path()).mkpath("archive"));
    FileLoadSettings settings;
    settings.LayoutCode = "SNUS";
    settings.FileExtension = "csv";
    settings.ActiveFolder = folders.filePath("active");
    settings.ArchiveFolder = folders.filePath("archive");
    settings.PostLoadOption = 1;
    settings.StableSeconds = 0;
    const auto dropFile = [&] {
        QFile file(QDir(settings.ActiveFolder).filePath("s1.csv"));
        return file.open(QIODevice::WriteOnly) &&
               file.write("M1,P1,,02/03/2024 11:59:30,1,0.71,20\r\n") > 0;
    };
    const auto loadAsANewRun = [&] {
        DataFileLoader loader(relay.source.db(), relay.events, relay.logs, relay.clock);
        return loader.loadAllFiles(settings).loaded;
    };

    QVERIFY(dropFile());
    QCOMPARE(loadAsANewRun(), 1);
    if (scanBeforeTheCrash)
        relay.scan();
    QVERIFY(dropFile()); // the archived file, as if the move had never happened
    QCOMPARE(loadAsANewRun(), 1);
    QCOMPARE(sampleRows(relay.source.db(), "SNUS").size(), 2);
    const QStringList lines = relay.scan();

    QCOMPARE(relay.savedTimes(), QStringList{"11:59:30"});
    QVERIFY2(lines.contains(ScanLines::NoSamples), qPrintable(lines.join(" / ")));
    QCOMPARE(relay.target.db().queryValue("SELECT COUNT(*) FROM xdatInspBatch")->toInt(), 1);
}

QTEST_GUILESS_MAIN(TestReload)
#include "tst_reload.moc"
