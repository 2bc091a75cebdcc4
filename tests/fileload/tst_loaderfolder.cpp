/*
 * Checks how loadAllFiles and LoadFile treat the active folder as a whole, using LoaderRig's
 * folders, manual clock and told lines. Links, dangling links, folders and named pipes carrying
 * the data extension are each named once as not regular and left as they are, and a link's target
 * keeps its permissions. A failed folder, or a note name, that is a link is not written through.
 * With sliceMs at 0 a polling cycle loads one file and tells how many are left, while
 * LoadWay::ByHand takes all of them. A reason not to load is told once until it changes, unless
 * the load is asked for by hand, and a hand load tells what it leaves waiting.
 */
#include "LoaderRig.h"
#include "ParsedRows.h"
#include "fileload/DataFileText.h"

#include <QtTest>

#include <sys/stat.h>

using namespace tqc;

// What the polling cycle's load does with the folder as a whole: links and other entries left
// alone, a full folder drained a slice per cycle, and its lines said once rather than every
// cycle.
class TestLoaderFolder : public QObject {
    Q_OBJECT
private slots:
    void onlyRegularFilesAreTouched();
    void linksPlantedInTheFailedFolderAreNotFollowed();
    void aFullFolderDrainsASlicePerCycle();
    void aReasonNotToLoadIsSaidOnceUntilItChanges();
    void loadAllSaysWhatItLeavesWaiting();
};

void TestLoaderFolder::onlyRegularFilesAreTouched() {
    LoaderRig rig;
    QVERIFY2(rig.source.isReady(), qPrintable(rig.source.error()));
    rig.settings.PostLoadOption = 0; // deleting: the classic path that made targets writable
    QVERIFY(rig.write("elsewhere", "target.csv", GoodSnus));
    const QString target = rig.path("elsewhere", "target.csv");
    // The target is made owner-read-only, so a permission change made through the link would show
    // in the check near the end.
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner));
    QVERIFY(QFile::link(target, rig.path("active", "link.csv")));
    // A link to a file that was never written.
    QVERIFY(QFile::link(rig.path("elsewhere", "gone.csv"), rig.path("active", "dangling.csv")));
    QVERIFY(QDir(rig.settings.ActiveFolder).mkdir("folder.csv"));
    // mkfifo returns 0 on success; opening a pipe for reading would block until a writer appears.
    QCOMPARE(::mkfifo(QFile::encodeName(rig.path("active", "pipe.csv")).constData(), 0600), 0);
    QVERIFY(rig.write("active", "real.csv", GoodSnus));
    // The entries are listed before loading, so the later comparison shows that only real.csv was
    // removed.
    const QStringList entries =
        QDir(rig.settings.ActiveFolder)
            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);

    QCOMPARE(rig.loader.loadAllFiles(rig.settings).loaded, 1);
    // The second load adds no lines: each entry that is not a regular file is named once.
    QCOMPARE(rig.loader.loadAllFiles(rig.settings).loaded, 0);
    // Asking by name for a link or a pipe loads nothing and adds no line beyond the five checked
    // below.
    QCOMPARE(rig.loader.LoadFile(rig.settings, "link.csv").loaded, 0); // "Load Selected"
    QCOMPARE(rig.loader.LoadFile(rig.settings, "pipe.csv").loaded, 0);

    // The lines follow name order, with real.csv's loaded line last.
    QCOMPARE(rig.lines(),
             (QStringList{FileLoadLines::notRegular("dangling.csv", "a symbolic link"),
                          FileLoadLines::notRegular("folder.csv", "a folder"),
                          FileLoadLines::notRegular("link.csv", "a symbolic link"),
                          FileLoadLines::notRegular("pipe.csv", "a named pipe, socket or device"),
                          "Data file loaded: real.csv"}));
    QCOMPARE(sampleRows(rig.source.db(), "SNUS").size(), 1);
    QStringList left = entries;
    left.removeOne("real.csv");
    QCOMPARE(QDir(rig.settings.ActiveFolder)
                 .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             left);
    // Only the owner bits are compared, so the result does not depend on the group and other bits.
    const auto ownerBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QCOMPARE(QFile::permissions(target) & ownerBits, QFileDevice::ReadOwner);
    QCOMPARE(QFileInfo(rig.path("active", "link.csv")).symLinkTarget(), target);
    QVERIFY(!QFileInfo::exists(DataFileLoader::failedFolder(rig.settings)));
    // With real.csv gone, dataFileNames lists none of the links, the folder or the pipe.
    QCOMPARE(DataFileLoader::dataFileNames(rig.settings.ActiveFolder, "csv"), QStringList{});
    QString why; // a pipe is refused at once, not waited on
    QVERIFY(!readDataFile(rig.path("active", "pipe.csv"), why));
    QCOMPARE(why, QString("It is not a regular file"));
}

// The failed folder lies inside the active folder when files are deleted, open to the same
// writers: neither the folder nor a note's name is followed when it is a link.
void TestLoaderFolder::linksPlantedInTheFailedFolderAreNotFollowed() {
    LoaderRig rig;
    rig.settings.PostLoadOption = 0;
    QVERIFY(rig.write("elsewhere", "victim.txt", "precious"));
    QVERIFY(QFile::link(rig.path("elsewhere", "victim.txt"),
                        rig.path("elsewhere", "x.csv.reason.txt")));
    // With deleting set, the failed folder is active/failed; here that name is a link to another
    // folder.
    QVERIFY(QFile::link(rig.root.filePath("elsewhere"), rig.path("active", "failed")));
    QVERIFY(rig.write("active", "x.csv", "M1,P1,,soon,1,0.71,20\r\n"));

    QCOMPARE(rig.loader.loadAllFiles(rig.settings).failed, 1);
    QCOMPARE(rig.files("active"), QStringList{"x.csv"}); // held where it is
    // The other folder holds only its two earlier entries: nothing was moved into it through the
    // link.
    QCOMPARE(rig.files("elsewhere"), (QStringList{"victim.txt", "x.csv.reason.txt"}));

    // A real failed folder, with a link at the note's name.
    QVERIFY(QFile::remove(rig.path("active", "failed")));
    QVERIFY(QDir(rig.settings.ActiveFolder).mkdir("failed"));
    QVERIFY(QFile::link(rig.path("elsewhere", "victim.txt"),
                        rig.path("active/failed", "x.csv.reason.txt")));
    rig.clock.advance(60 * 1000);
    QVERIFY(rig.write("active", "x.csv", "M1,P1,,later,1,0.71,20\r\n")); // changed: tried again
    QCOMPARE(rig.loader.loadAllFiles(rig.settings).failed, 1);
    // The note's name now holds a regular file, not the link, and the victim's content is
    // unchanged.
    QVERIFY(isRegularFile(rig.path("active/failed", "x.csv.reason.txt")));
    QFile victim(rig.path("elsewhere", "victim.txt"));
    QVERIFY(victim.open(QIODevice::ReadOnly));
    QCOMPARE(victim.readAll(), QByteArray("precious"));
}

void TestLoaderFolder::aFullFolderDrainsASlicePerCycle() {
    LoaderRig rig;
    rig.settings.sliceMs = 0; // the manual clock stands still: one file per cycle
    for (const char* name : {"a.csv", "b.csv", "c.csv"})
        QVERIFY(rig.write("active", name, GoodSnus));
    QVERIFY(rig.write("active", "bad.csv", "M1,P1,,soon,1,0.71,20\r\n"));

    // Name order is a, b, bad, c: the cycles load a (3 left), load b (2 left), fail bad (1 left,
    // told as 0 loaded) and load c (none left).
    const LoadReport first = rig.loader.loadAllFiles(rig.settings);
    QCOMPARE(first.loaded, 1);
    QCOMPARE(first.left, 3);
    QCOMPARE(rig.loader.loadAllFiles(rig.settings).left, 2);
    QCOMPARE(rig.loader.loadAllFiles(rig.settings).failed, 1); // bad.csv, named on its own line
    QCOMPARE(rig.loader.loadAllFiles(rig.settings).left, 0);

    QCOMPARE(rig.lines(),
             (QStringList{
                 "Data file loaded: a.csv; 3 left for the next cycle",
                 "Data file loaded: b.csv; 2 left for the next cycle",
                 FileLoadLines::failed("bad.csv", "The date and time \"soon\" is not a date",
                                       rig.path("failed", "bad.csv")),
                 "Data files loaded: 0; 1 left for the next cycle", "Data file loaded: c.csv"}));
    QCOMPARE(rig.files("archive"), (QStringList{"a.csv", "b.csv", "c.csv"}));

    // "Load ALL" takes every file at once, in one line.
    for (const char* name : {"d.csv", "e.csv", "f.csv"})
        QVERIFY(rig.write("active", name, GoodSnus));
    // By hand, slicing does not apply: all three load and are told in one line.
    QCOMPARE(rig.loader.loadAllFiles(rig.settings, LoadWay::ByHand).loaded, 3);
    QCOMPARE(rig.lines().last(), QString("Data files loaded: 3 (d.csv to f.csv)"));
}

void TestLoaderFolder::aReasonNotToLoadIsSaidOnceUntilItChanges() {
    LoaderRig rig;
    QVERIFY(rig.write("active", "a.csv", GoodSnus));
    const QString badLayout =
        FileLoadLines::notLoading("the file layout code \"CSV\" is neither SNUS nor QTM");
    const QString noExtension = FileLoadLines::notLoading("no file extension is set");
    // Runs n polling cycles and ignores their reports.
    const auto cycles = [&](int n) {
        for (int i = 0; i < n; ++i)
            rig.loader.loadAllFiles(rig.settings);
    };

    rig.settings.LayoutCode = "CSV";
    cycles(3);
    QCOMPARE(rig.lines(), QStringList{badLayout});
    // Both faults are now present, but the layout code is checked first, so the reason is
    // unchanged and nothing new is told.
    rig.settings.FileExtension.clear(); // still the layout code, the first fault found
    cycles(2);
    rig.settings.LayoutCode = "SNUS";
    // With the layout fixed, the missing extension becomes the reason and is told once.
    cycles(2);
    QCOMPARE(rig.lines(), (QStringList{badLayout, noExtension}));
    rig.loader.loadAllFiles(rig.settings, LoadWay::ByHand); // asked by hand: told again
    QCOMPARE(rig.lines().last(), noExtension);
    QCOMPARE(rig.lines().size(), 3);

    rig.settings.FileExtension = "csv";
    // This cycle loads a.csv, so the next fault counts as new even though badLayout was told
    // before.
    cycles(1);
    rig.settings.LayoutCode = "CSV";
    cycles(2); // broken again after working: said again
    QCOMPARE(rig.lines(), (QStringList{badLayout, noExtension, noExtension,
                                       "Data file loaded: a.csv", badLayout}));
}

// busy.csv is written as just changed and waits; short.csv stops partway through its header line
// and counts as not complete; whole.csv has a header, column names and a value, and loads. The
// by-hand load then tells both kinds it leaves behind in one line.
void TestLoaderFolder::loadAllSaysWhatItLeavesWaiting() {
    LoaderRig rig("QTM");
    QVERIFY(rig.write(".", "TravenorQC.ini", "[L1]\nDevice=QTM-7\nMK1=Maker One\n"));
    QVERIFY(rig.write("active", "busy.csv", "L1,MK1,2024-05-01 10:00,1,1\r\n", 0));
    QVERIFY(rig.write("active", "short.csv", "L1,MK1,2024-05"));
    QVERIFY(rig.write("active", "whole.csv", "L1,MK1,2024-05-01 10:00,1,1\r\nGW\r\n0.91\r\n"));

    const LoadReport report = rig.loader.loadAllFiles(rig.settings, LoadWay::ByHand);

    QCOMPARE(report.loaded, 1);
    QCOMPARE(report.waiting, 1);
    QCOMPARE(report.incomplete, 1);
    QCOMPARE(rig.lines().last(),
             QString("Load ALL left 2 data files waiting: 1 still being written (loaded once "
                     "unchanged for 5 seconds), 1 not complete yet"));
    QCOMPARE(rig.files("active"), (QStringList{"busy.csv", "short.csv"}));
}

QTEST_GUILESS_MAIN(TestLoaderFolder)
#include "tst_loaderfolder.moc"
