/*
 * Exercises DataFileLoader through LoaderRig, which supplies a root folder with active, archive
 * and failed folders, a source database, the settings, a manual clock and the lines told to the
 * user. Each test writes files, runs loadAllFiles, then checks the report's loaded, failed and
 * waiting counts, the lines told, the rows stored (read through ParsedRows) and which files are
 * left in each folder. The cases cover archiving versus deleting, a failing file kept with a
 * reason note, the device code of QTM stations, files still being written, archive name clashes,
 * an archive folder that cannot be reached, and setups refused before any file is touched.
 */
#include "LoaderRig.h"
#include "ParsedRows.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace tqc;

namespace {

// A SNUS line whose last field, "lots", is where the test expects the non-numeric pack count to be
// found.
const QByteArray BadPackCount = "M1,P1,,01/05/2024 10:00,1,0.71,lots\r\n";

} // namespace

class TestLoader : public QObject {
    Q_OBJECT
private slots:
    void loadedFilesAreArchivedOrDeleted_data();
    void loadedFilesAreArchivedOrDeleted();
    void aFailingFileIsKeptWithItsReasonAndNeverOfferedAgain_data();
    void aFailingFileIsKeptWithItsReasonAndNeverOfferedAgain();
    void aQtmFileHandsBackItsStationsDeviceCode();
    void aFileStillBeingWrittenWaitsForTheNextLoad();
    void anArchiveNameClashGetsAFreeName();
    void aLoadedFileThatCannotBeArchivedIsNotLoadedAgain();
    void nothingIsTouchedWithoutAUsableSetup_data();
    void nothingIsTouchedWithoutAUsableSetup();
};

// Per the row names, PostLoadOption 1 archives loaded files and 0 deletes them.
void TestLoader::loadedFilesAreArchivedOrDeleted_data() {
    QTest::addColumn<int>("PostLoadOption");
    QTest::addColumn<QStringList>("archived");
    QTest::newRow("archive") << 1 << QStringList{"a.csv", "b.CSV"};
    QTest::newRow("delete") << 0 << QStringList{};
}

// b.CSV loads despite its upper-case extension, while notes.txt is skipped and left in place. The
// single line names the first and last file in name order ("a.csv to b.CSV"), though b.CSV was
// written first.
void TestLoader::loadedFilesAreArchivedOrDeleted() {
    QFETCH(int, PostLoadOption);
    QFETCH(QStringList, archived);
    LoaderRig rig;
    QVERIFY2(rig.source.isReady(), qPrintable(rig.source.error()));
    rig.settings.PostLoadOption = qint16(PostLoadOption);
    QVERIFY(rig.write("active", "b.CSV", GoodSnus));
    QVERIFY(rig.write("active", "a.csv", GoodSnus));
    QVERIFY(rig.write("active", "notes.txt", GoodSnus));

    const LoadReport report = rig.loader.loadAllFiles(rig.settings);

    QCOMPARE(report.loaded, 2);
    QCOMPARE(report.failed + report.waiting, 0);
    QCOMPARE(rig.lines(), QStringList{"Data files loaded: 2 (a.csv to b.CSV)"});
    QCOMPARE(sampleRows(rig.source.db(), "SNUS").size(), 2);
    QCOMPARE(rig.files("active"), QStringList{"notes.txt"});
    QCOMPARE(rig.files("archive"), archived);
    // With no failure, the failed folder is never created.
    QVERIFY(!QFileInfo::exists(DataFileLoader::failedFolder(rig.settings)));
}

// The failed folder sits at the root when archiving and inside the active folder when deleting.
void TestLoader::aFailingFileIsKeptWithItsReasonAndNeverOfferedAgain_data() {
    QTest::addColumn<int>("PostLoadOption");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("failedFolder"); // relative to the root
    QTest::addColumn<QString>("reason");
    QTest::newRow("non-numeric pack count, archiving") << 1 << BadPackCount << "failed"
                                                       << "The pack count \"lots\" is not a number";
    QTest::newRow("not a date, deleting")
        << 0 << QByteArray("M1,P1,,soon,1,0.71,20\r\n") << "active/failed"
        << "The date and time \"soon\" is not a date";
}

void TestLoader::aFailingFileIsKeptWithItsReasonAndNeverOfferedAgain() {
    QFETCH(int, PostLoadOption);
    QFETCH(QByteArray, content);
    QFETCH(QString, failedFolder);
    QFETCH(QString, reason);
    LoaderRig rig;
    rig.settings.PostLoadOption = qint16(PostLoadOption);
    // A file already named x.csv in the failed folder forces the kept copy to take the next free
    // name, x_2.csv.
    QVERIFY(rig.write(failedFolder, "x.csv", "an earlier failure")); // the name is taken there
    QVERIFY(rig.write("active", "x.csv", content));

    const LoadReport report = rig.loader.loadAllFiles(rig.settings);

    QCOMPARE(report.failed, 1);
    const QString kept = QDir(rig.root.filePath(failedFolder)).filePath("x_2.csv");
    QCOMPARE(rig.lines(), QStringList{FileLoadLines::failed("x.csv", reason, kept)});
    // A failure adds exactly one message-log row, carrying the parser's procedure name and the
    // text "file name: reason".
    QCOMPARE(rig.logs.messageLog().rows().size(), 1);
    QCOMPARE(rig.logs.messageLog().rows().first().procedure, QString("ProcessFile_SNUS"));
    QCOMPARE(rig.logs.messageLog().rows().first().description, "x.csv: " + reason);
    QFile keptFile(kept);
    QVERIFY(keptFile.open(QIODevice::ReadOnly));
    QCOMPARE(keptFile.readAll(), content);
    // The reason note sits beside the kept file, named after it with ".reason.txt" added.
    QFile note(kept + ".reason.txt");
    QVERIFY(note.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(note.readAll()).contains(reason));
    QCOMPARE(rig.files("active"), QStringList{});
    QCOMPARE(sampleRows(rig.source.db(), "SNUS"), QStringList{});

    // A second load counts no failure: the active folder is empty, and the kept file is not
    // offered again.
    QCOMPARE(rig.loader.loadAllFiles(rig.settings).failed, 0);
}

// L3 has no section in the station file, so 3.csv fails. The report holds QTM-8, the device of
// 2.csv, the later of the two files that loaded.
void TestLoader::aQtmFileHandsBackItsStationsDeviceCode() {
    LoaderRig rig("QTM");
    QVERIFY(rig.write(".", "TravenorQC.ini",
                      "[L1]\nDevice=QTM-7\nMK1=Maker One\n"
                      "[L2]\nDevice=QTM-8\nMK1=Maker Two\n"));
    QVERIFY(rig.write("active", "1.csv", "L1,MK1,2024-05-01 10:00,1,1\nGW\n0.91\n"));
    QVERIFY(rig.write("active", "2.csv", "L2,MK1,2024-05-01 10:05,1,1\nGW\n0.92\n"));
    QVERIFY(rig.write("active", "3.csv", "L3,MK1,2024-05-01 10:10,1,1\nGW\n0.93\n"));

    const LoadReport report = rig.loader.loadAllFiles(rig.settings);

    QCOMPARE(report.loaded, 2);
    QCOMPARE(report.failed, 1);
    QCOMPARE(report.DeviceCode, std::optional<QString>("QTM-8"));
    QCOMPARE(rig.logs.messageLog().rows().first().procedure, QString("ProcessFile_QTM"));
    QCOMPARE(sampleRows(rig.source.db(), "QTM"),
             (QStringList{"QTM-7|Maker One|2024-05-01 10:00:00|1|1",
                          "QTM-8|Maker Two|2024-05-01 10:05:00|1|1"}));
}

void TestLoader::aFileStillBeingWrittenWaitsForTheNextLoad() {
    LoaderRig rig;
    // Only the first 20 bytes of the line are written, with the final argument 0 as in the appends
    // below.
    QVERIFY(rig.write("active", "a.csv", GoodSnus.left(20), 0));
    QVERIFY(rig.write("active", "ahead.csv", GoodSnus, -600)); // its writer's clock runs ahead

    QCOMPARE(rig.loader.loadAllFiles(rig.settings).waiting, 2);
    // Timeline: at 0 s both files wait; at 4 s a.csv grows, restarting its wait; at 5 s ahead.csv
    // has been unchanged for 5 s and loads while a.csv waits; at 9 s a.csv has been unchanged for
    // 5 s and loads as one whole line.
    rig.clock.advance(4000);
    QVERIFY(rig.write("active", "a.csv", GoodSnus.mid(20), 0, QIODevice::Append));
    QCOMPARE(rig.loader.loadAllFiles(rig.settings).waiting, 2);
    rig.clock.advance(1000); // "ahead" unchanged for 5 seconds, "a" for 1
    LoadReport report = rig.loader.loadAllFiles(rig.settings);
    QCOMPARE(report.loaded, 1);
    QCOMPARE(report.waiting, 1);
    rig.clock.advance(4000);
    report = rig.loader.loadAllFiles(rig.settings);
    QCOMPARE(report.loaded, 1);
    QCOMPARE(report.waiting, 0);
    QCOMPARE(rig.files("archive"), (QStringList{"a.csv", "ahead.csv"}));
    QCOMPARE(individualRows(rig.source.db(), "SNUS"),
             (QStringList{"1|1|0.71|20", "2|1|0.71|20"})); // the whole line of the grown file
}

void TestLoader::anArchiveNameClashGetsAFreeName() {
    LoaderRig rig;
    QVERIFY(rig.write("archive", "a.csv", "yesterday's"));
    QVERIFY(rig.write("archive", "a_2.csv", "the day before"));
    QVERIFY(rig.write("active", "a.csv", GoodSnus));

    QCOMPARE(rig.loader.loadAllFiles(rig.settings).loaded, 1);

    QCOMPARE(rig.files("active"), QStringList{});
    QCOMPARE(rig.files("archive"), (QStringList{"a.csv", "a_2.csv", "a_3.csv"}));
    QFile archived(QDir(rig.settings.ArchiveFolder).filePath("a_3.csv"));
    QVERIFY(archived.open(QIODevice::ReadOnly));
    QCOMPARE(archived.readAll(), GoodSnus);
}

// The archive folder is never created, so the loaded file cannot be moved. It is told as stuck
// before the loaded line, stays in the active folder, and is not loaded again while unchanged, so
// only one sample is stored.
void TestLoader::aLoadedFileThatCannotBeArchivedIsNotLoadedAgain() {
    LoaderRig rig;
    rig.settings.ArchiveFolder = rig.root.filePath("gone");
    QVERIFY(rig.write("active", "a.csv", GoodSnus));

    QCOMPARE(rig.loader.loadAllFiles(rig.settings).loaded, 1);
    QCOMPARE(rig.loader.loadAllFiles(rig.settings).loaded, 0);

    QCOMPARE(rig.files("active"), QStringList{"a.csv"});
    QCOMPARE(sampleRows(rig.source.db(), "SNUS").size(), 1);
    QCOMPARE(rig.lines(),
             (QStringList{FileLoadLines::stuck("a.csv", "The folder " + rig.settings.ArchiveFolder +
                                                            " does not exist"),
                          "Data file loaded: a.csv"}));
    // Changed by someone, it is a new file and is loaded again.
    rig.clock.advance(60 * 1000);
    // Written again after the clock has moved on, the file counts as changed.
    QVERIFY(rig.write("active", "a.csv", GoodSnus));
    QCOMPARE(rig.loader.loadAllFiles(rig.settings).loaded, 1);
}

// Two setups refused before any file is looked at, each with the reason the user is told.
void TestLoader::nothingIsTouchedWithoutAUsableSetup_data() {
    QTest::addColumn<QString>("LayoutCode");
    QTest::addColumn<bool>("archiveIsActive");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown layout")
        << "CSV" << false << "the file layout code \"CSV\" is neither SNUS nor QTM";
    QTest::newRow("archive is the active folder")
        << "SNUS" << true << "the archive folder is the active folder";
}

void TestLoader::nothingIsTouchedWithoutAUsableSetup() {
    QFETCH(QString, LayoutCode);
    QFETCH(bool, archiveIsActive);
    QFETCH(QString, reason);
    LoaderRig rig;
    rig.settings.LayoutCode = LayoutCode;
    if (archiveIsActive)
        rig.settings.ArchiveFolder = rig.settings.ActiveFolder + "/";
    QVERIFY(rig.write("active", "a.csv", GoodSnus));

    const LoadReport report = rig.loader.loadAllFiles(rig.settings);

    // Nothing is counted, the file stays where it was and no row is stored.
    QCOMPARE(report.loaded + report.failed + report.waiting, 0);
    QCOMPARE(rig.lines(), QStringList{FileLoadLines::notLoading(reason)});
    QCOMPARE(rig.files("active"), QStringList{"a.csv"});
    QCOMPARE(sampleRows(rig.source.db(), "SNUS"), QStringList{});
}

QTEST_GUILESS_MAIN(TestLoader)
#include "tst_loader.moc"
