/*
 * Drives the data-file monitor window offscreen over a temporary active folder, a temporary
 * archive folder and a real SNUS source database from SourceFixture. The single test writes one
 * csv file and one txt file, then builds a DataFileLoader and the window from FileLoadSettings. It
 * clicks Load Selected three times: once with nothing selected, once declined and once confirmed
 * through ScriptedPrompt. The checks compare the texts the prompt recorded, both file lists, which
 * buttons are enabled, and the rows the load added to SampleData.
 */
#include "ScriptedPrompt.h"
#include "SourceFixture.h"
#include "log/DiagnosticLogs.h"
#include "log/EventBox.h"
#include "ui/DataFileMonitorWindow.h"

#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace tqc;

// The loader window offscreen, on real folders and a real SNUS source.
class TestDataFileMonitor : public QObject {
    Q_OBJECT
private slots:
    void loadSelectedAsksAndMovesTheFileToTheArchiveList();
};

void TestDataFileMonitor::loadSelectedAsksAndMovesTheFileToTheArchiveList() {
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath("active") && QDir(root.path()).mkpath("archive"));
    // Both files carry the same data line. The extension setting is "csv", so only a.csv should be
    // listed, which is why the active list counts one entry.
    for (const char* name : {"a.csv", "notes.txt"}) {
        QFile file(QDir(root.filePath("active")).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("M1,P1,,01/05/2024 10:00,1,0.71,20\r\n");
    }
    SourceFixture source("SNUS");
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    EventBox events;
    DiagnosticLogs logs;
    DataFileLoader loader(source.db(), events, logs, systemClock());
    FileLoadSettings settings;
    settings.LayoutCode = "SNUS";
    settings.FileExtension = "csv";
    settings.ActiveFolder = root.filePath("active");
    settings.ArchiveFolder = root.filePath("archive");
    // With PostLoadOption 1, the test expects a loaded file to leave the active list and show up
    // in the archive list.
    settings.PostLoadOption = 1;
    ScriptedPrompt prompt;
    DataFileMonitorWindow window(loader, settings, prompt);
    auto* active = window.findChild<QListWidget*>("lstActive");
    auto* archive = window.findChild<QListWidget*>("lstArchive");
    auto* loadSelected = window.findChild<QPushButton*>("cmdLoadSelected");
    // Returns, in the order given, the names among `names` whose buttons are enabled. There is no
    // null check, so every name must exist in the window.
    const auto enabled = [&](std::initializer_list<const char*> names) {
        QStringList on;
        for (const char* name : names)
            if (window.findChild<QPushButton*>(name)->isEnabled())
                on << name;
        return on;
    };
    const auto all = {"cmdLoadSelected",         "cmdLoadAll",          "cmdDeleteAllActive",
                      "cmdDeleteSelectedActive", "cmdDeleteAllArchive", "cmdDeleteSelectedArchive"};
    // With one file waiting and an empty archive, only the active-side buttons are on.
    QCOMPARE(enabled(all), (QStringList{"cmdLoadSelected", "cmdLoadAll", "cmdDeleteAllActive",
                                        "cmdDeleteSelectedActive"}));

    QTest::mouseClick(loadSelected, Qt::LeftButton); // nothing selected
    active->setCurrentRow(0);
    QTest::mouseClick(loadSelected, Qt::LeftButton); // answered No
    // Each of the first two clicks leaves exactly one prompt: an information when no row is
    // selected, then a question naming the file. Because that question was declined, a.csv stays
    // in the active list.
    QCOMPARE(prompt.informed, QStringList{"There is no file selected."});
    QCOMPARE(prompt.asked,
             QStringList{"Load the following file from the active folder?\r\n\r\na.csv"});
    QCOMPARE(active->count(), 1);

    // A single scripted true lets the third click confirm the row that is still selected.
    prompt.answers = {true};
    QTest::mouseClick(loadSelected, Qt::LeftButton);

    QCOMPARE(active->count(), 0);
    QCOMPARE(archive->count(), 1);
    QCOMPARE(archive->item(0)->text(), QString("a.csv"));
    QCOMPARE(enabled(all), (QStringList{"cmdDeleteAllArchive", "cmdDeleteSelectedArchive"}));
    // One SampleData row matches the single data line written into a.csv.
    QCOMPARE(source.db().queryValue("SELECT COUNT(*) FROM SampleData")->toInt(), 1);
}

QTEST_MAIN(TestDataFileMonitor)
#include "tst_datafilemonitor.moc"
