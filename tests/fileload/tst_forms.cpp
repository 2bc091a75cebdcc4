/*
 * Tests the file-loading form's logic without a window: validateSettings, SaveSettings with
 * readFileLoadingForm, setButtons and deleteFiles. Validation rows walk the checks in order, each
 * expecting the first refusal's message and the box it focuses. The save test writes into an
 * existing ini file, compares its exact bytes, then reads them back. ScriptedPrompt stands in for
 * the user's dialogs and keeps what it was told, so a test can check that nothing was said.
 */
#include "ScriptedPrompt.h"
#include "fileload/DataFileMonitor.h"
#include "fileload/FileLoadingForm.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace tqc;

// These declarations let FormBox and MonitorButtons be data-table columns read by QFETCH.
Q_DECLARE_METATYPE(FormBox)
Q_DECLARE_METATYPE(MonitorButtons)

class TestForms : public QObject {
    Q_OBJECT
private slots:
    void validationInItsOrder_data();
    void validationInItsOrder();
    void savedAsTypedInOrderAndReadBack();
    void buttonsFollowTheLists_data();
    void buttonsFollowTheLists();
    void deleteAllGoesOnPastAFileThatStays();
};

// Each row gives the fields in the order of FileLoadingForm's braces, then the expected message
// and focus box. For accepted rows the focus column is never compared.
void TestForms::validationInItsOrder_data() {
    QTest::addColumn<bool>("Enabled");
    QTest::addColumn<QString>("LayoutCode");
    QTest::addColumn<QString>("FileExtension");
    QTest::addColumn<QString>("ActiveFolder"); // "<dir>" stands for an existing folder
    QTest::addColumn<int>("PostLoadOption");
    QTest::addColumn<QString>("ArchiveFolder");
    QTest::addColumn<QString>("message"); // empty: accepted
    QTest::addColumn<FormBox>("focus");

    QTest::newRow("all good, archiving") << true << "SNUS"
                                         << "csv"
                                         << "<dir>" << 1 << "<dir>"
                                         << "" << FormBox::LayoutCode;
    // Every later field is empty too, yet only the layout code is named, so the first failing
    // check wins. A blank-only code counts as empty ("Required"), not as invalid.
    QTest::newRow("layout code empty") << true << "  "
                                       << ""
                                       << "" << 0 << ""
                                       << "File Layout Code Required." << FormBox::LayoutCode;
    // "snus" is refused while "SNUS" passes, so the code is compared by case. " QTM" shows that
    // blanks are not trimmed here, unlike the extension and folders in the row "blanks around
    // extension and folders pass".
    QTest::newRow("lower-case layout code") << true << "snus"
                                            << "csv"
                                            << "<dir>" << 0 << ""
                                            << "File Layout Code Invalid." << FormBox::LayoutCode;
    QTest::newRow("blanks around the layout code")
        << true << " QTM"
        << "csv"
        << "<dir>" << 0 << ""
        << "File Layout Code Invalid." << FormBox::LayoutCode;
    QTest::newRow("extension empty") << true << "QTM"
                                     << " "
                                     << "<dir>" << 0 << ""
                                     << "File Extension Required." << FormBox::FileExtension;
    QTest::newRow("active folder empty") << true << "QTM"
                                         << "csv"
                                         << "" << 0 << ""
                                         << "Active Folder Required." << FormBox::ActiveFolder;
    QTest::newRow("active folder missing")
        << true << "QTM"
        << "csv"
        << "<dir>/nowhere" << 0 << ""
        << "The active folder cannot be found as specified." << FormBox::ActiveFolder;
    QTest::newRow("archive folder empty") << true << "QTM"
                                          << "csv"
                                          << "<dir>" << 1 << ""
                                          << "Archive Folder Required." << FormBox::ArchiveFolder;
    QTest::newRow("archive folder missing")
        << true << "QTM"
        << "csv"
        << "<dir>" << 1 << "<dir>/nowhere"
        << "The archive folder cannot be found as specified." << FormBox::ArchiveFolder;
    // With PostLoadOption 0 the archive folder is not looked at, so a missing one is accepted.
    // With 1 (the rows above) it is checked for being empty and for existing.
    QTest::newRow("deleting: archive folder not checked") << true << "QTM"
                                                          << "csv"
                                                          << "<dir>" << 0 << "<dir>/nowhere"
                                                          << "" << FormBox::LayoutCode;
    QTest::newRow("blanks around extension and folders pass") << true << "SNUS"
                                                              << " csv "
                                                              << " <dir> " << 1 << "<dir> "
                                                              << "" << FormBox::LayoutCode;
    // A disabled form is accepted with fields that would each be refused if enabled.
    QTest::newRow("disabled: anything as typed") << false << "snus"
                                                 << ""
                                                 << "<dir>/nowhere" << 1 << ""
                                                 << "" << FormBox::LayoutCode;
}

void TestForms::validationInItsOrder() {
    QFETCH(bool, Enabled);
    QFETCH(QString, LayoutCode);
    QFETCH(QString, FileExtension);
    QFETCH(QString, ActiveFolder);
    QFETCH(int, PostLoadOption);
    QFETCH(QString, ArchiveFolder);
    QFETCH(QString, message);
    QFETCH(FormBox, focus);
    QTemporaryDir dir;
    // replace changes the fetched strings in place. "<dir>" becomes the temporary folder, " <dir>
    // " keeps its blanks, and "<dir>/nowhere" names a path inside it that does not exist.
    const FileLoadingForm form{Enabled,        LayoutCode,
                               FileExtension,  ActiveFolder.replace("<dir>", dir.path()),
                               PostLoadOption, ArchiveFolder.replace("<dir>", dir.path())};

    const auto refusal = validateSettings(form);

    // No refusal maps to an empty message, so an accepted form matches the rows whose message is
    // "".
    QCOMPARE(refusal ? refusal->message : QString(), message);
    if (refusal)
        QCOMPARE(refusal->focus, focus);
}

// The ini file already holds a [Misc Settings] section. The save must keep it and add [Data File
// Loading] after a blank line, with the values as typed: lower-case "snus", " csv", the trailing
// blank on the folder, and Enabled true written as -1.
void TestForms::savedAsTypedInOrderAndReadBack() {
    QTemporaryDir dir;
    const QString ini = dir.filePath("TravenorQC.ini");
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Misc Settings]\nDelayPoll=5\n");
    file.close();
    const FileLoadingForm form{true, "snus", " csv", "/data/active ", 1, "/data/archive"};
    ScriptedPrompt prompt;

    QVERIFY(SaveSettings(ini, form, prompt));

    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[Misc Settings]\nDelayPoll=5\n\n[Data File Loading]\n"
                                        "Enabled=-1\nLayoutCode=snus\nFileExtension= csv\n"
                                        "ActiveFolder=/data/active \nPostLoadOption=1\n"
                                        "ArchiveFolder=/data/archive\n"));
    const FileLoadingForm read = readFileLoadingForm(ini);
    QCOMPARE(read.Enabled, true);
    QCOMPARE(read.LayoutCode, QString("snus"));
    QCOMPARE(read.FileExtension, QString("csv")); // the reader drops the blanks around values
    QCOMPARE(read.PostLoadOption, 1);
    QCOMPARE(read.ArchiveFolder, QString("/data/archive"));
    // An empty list shows the save went through without telling the user anything.
    QCOMPARE(prompt.informed, QStringList{});
}

// MonitorButtons holds six flags; an empty brace sets all of them off. In these rows the first
// four follow the active list and the last two the archive list, and automatic loading turns all
// six off even with files in both.
void TestForms::buttonsFollowTheLists_data() {
    QTest::addColumn<bool>("AutoLoad");
    QTest::addColumn<int>("activeFiles");
    QTest::addColumn<int>("archiveFiles");
    QTest::addColumn<MonitorButtons>("buttons");
    QTest::newRow("both empty") << false << 0 << 0 << MonitorButtons{};
    QTest::newRow("active only") << false << 2 << 0
                                 << MonitorButtons{true, true, true, true, false, false};
    QTest::newRow("archive only") << false << 0 << 1
                                  << MonitorButtons{false, false, false, false, true, true};
    QTest::newRow("automatic load") << true << 3 << 3 << MonitorButtons{};
}

void TestForms::buttonsFollowTheLists() {
    QFETCH(bool, AutoLoad);
    QFETCH(int, activeFiles);
    QFETCH(int, archiveFiles);
    QFETCH(MonitorButtons, buttons);
    QVERIFY(setButtons(AutoLoad, activeFiles, archiveFiles) == buttons);
}

// deleteFiles returns the names it could not delete. "a.csv" is a folder, so it stays and is
// reported, yet "b.csv" after it is still removed, read-only as it is.
void TestForms::deleteAllGoesOnPastAFileThatStays() {
    QTemporaryDir dir;
    QFile file(dir.filePath("b.csv"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner)); // read-only files are deleted too
    QVERIFY(QDir(dir.path()).mkdir("a.csv"));             // a folder is not a data file

    QCOMPARE(deleteFiles(dir.path(), {"a.csv", "b.csv"}), QStringList{"a.csv"});
    // QDir::Files does not count the folder "a.csv", so an empty list means every real file is
    // gone.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{});
}

QTEST_GUILESS_MAIN(TestForms)
#include "tst_forms.moc"
