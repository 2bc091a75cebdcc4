/*
 * Tests the debug window over a DiagnosticLogs holding one performance entry and one message. init
 * rebuilds both before each test and cleanup drops them after it. The window also gets a function
 * that lists secret strings; the logged message contains one, and the export checks make sure it
 * never reaches the written file. Small helpers click buttons and count grid rows by object name.
 * openExport clicks an export button and returns the ExportDialog child the window then has, or
 * null when none opened. Data-driven rows pair each clear button with its grid, and each export
 * name and format with the text the dialog shows.
 */
#include "log/DiagnosticLogs.h"
#include "ui/DebugWindow.h"
#include "ui/ExportDialog.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>

using namespace tqc;

namespace {

// This string is written into the logged message and is also what the window's secret function
// returns, so an export can be checked for leaking it.
const QString Secret = QStringLiteral("lanterns47");

// A QVERIFY2 failure here returns only from this helper: the test is marked failed, but the caller
// keeps running.
void click(QWidget* window, const QString& name) {
    auto* button = window->findChild<QPushButton*>(name);
    QVERIFY2(button, qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton);
}

int rowsOf(QWidget* window, const QString& grid) {
    // Assumes the grid exists and has a model; the count is that model's rows.
    return window->findChild<QTableView*>(grid)->model()->rowCount();
}

} // namespace

class TestDebugWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void clearButtonsEmptyTheirOwnLog_data();
    void clearButtonsEmptyTheirOwnLog();
    void exportFromAnEmptyGridDoesNothing();
    void exportDialogResults_data();
    void exportDialogResults();
    void closingHidesAndKeepsTheRows();
    void popUpBoxShowsTheWindowOnANewMessage();

private:
    ExportDialog* openExport(const QString& button);

    std::unique_ptr<DiagnosticLogs> m_logs;
    std::unique_ptr<DebugWindow> m_window;
};

void TestDebugWindow::init() {
    m_logs = std::make_unique<DiagnosticLogs>();
    // A fixed timestamp; the performance entry spans exactly one second from it.
    const QDateTime at(QDate(2026, 3, 4), QTime(10, 0));
    m_logs->logPerformance("frmMain", "UpdateDisplay", at, at.addSecs(1));
    // The message text embeds the secret, so it appears in the message grid's source data.
    m_logs->logMessage(at, "frmMain", "OpenSource", 0, "QPSQL", "1", "login " + Secret);
    m_window = std::make_unique<DebugWindow>(*m_logs, [] { return QStringList{Secret}; });
    QCOMPARE(m_window->windowTitle(), QStringLiteral(" Performance Monitoring - Debugging"));
}

void TestDebugWindow::cleanup() {
    // The window goes before the logs, since it was built on *m_logs and must not outlive them.
    m_window.reset();
    m_logs.reset();
}

ExportDialog* TestDebugWindow::openExport(const QString& button) {
    click(m_window.get(), button);
    return m_window->findChild<ExportDialog*>();
}

void TestDebugWindow::clearButtonsEmptyTheirOwnLog_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("cleared");
    QTest::addColumn<QString>("kept");
    QTest::newRow("top") << "cmdClearTop"
                         << "dtPerformance"
                         << "dtMessages";
    QTest::newRow("bottom") << "cmdClearBottom"
                            << "dtMessages"
                            << "dtPerformance";
}

void TestDebugWindow::clearButtonsEmptyTheirOwnLog() {
    QFETCH(QString, button);
    QFETCH(QString, cleared);
    QFETCH(QString, kept);
    // Both clear buttons share one caption, so only their object names tell them apart.
    QCOMPARE(m_window->findChild<QPushButton*>(button)->text(), QStringLiteral("Clear Entires"));
    click(m_window.get(), button);
    QCOMPARE(rowsOf(m_window.get(), cleared), 0);
    QCOMPARE(rowsOf(m_window.get(), kept), 1);
}

void TestDebugWindow::exportFromAnEmptyGridDoesNothing() {
    // With the message log emptied, the bottom export opens no dialog and returns null. The top
    // grid still has its performance row, so its export opens a dialog, which carries this title.
    m_logs->clearMessageLog();
    QCOMPARE(openExport("cmdExportBottom"), nullptr);
    ExportDialog* dialog = openExport("cmdExportTop");
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral(" Export Error Messages"));
}

void TestDebugWindow::exportDialogResults_data() {
    QTest::addColumn<QString>("fileName"); // "@" stands for the temporary folder
    QTest::addColumn<QString>("format");   // the caption of the chosen "optFormat"
    QTest::addColumn<QString>("result");   // empty: the file system's error
    QTest::addColumn<bool>("closesItself");
    QTest::newRow("blank name") << "   "
                                << "CSV (comma delimited)"
                                << "No file name has been assigned." << false;
    QTest::newRow("CSV") << "@/log.csv"
                         << "CSV (comma delimited)"
                         << "File Export Complete." << true;
    QTest::newRow("XML") << "@/log.xml"
                         << "XML"
                         << "File Export Complete." << true;
    // The folder does not exist, so the file cannot be created. The empty expected result means
    // the label shows the file system's own message instead of a fixed text.
    QTest::newRow("missing folder") << "@/missing/log.csv"
                                    << "CSV (comma delimited)"
                                    << "" << false;
}

void TestDebugWindow::exportDialogResults() {
    QFETCH(QString, fileName);
    QFETCH(QString, format);
    QFETCH(QString, result);
    QFETCH(bool, closesItself);
    QTemporaryDir dir;
    // replace edits fileName in place and returns it; for example "@/log.csv" becomes the
    // temporary folder's path plus "/log.csv". The blank row has no "@" and stays "   ".
    const QString path = fileName.replace(u'@', dir.path());
    ExportDialog* dialog = openExport("cmdExportBottom");
    QVERIFY(dialog);
    // The dialog holds exactly two format buttons under the same object name, so the wanted one is
    // found by its caption.
    const QList<QRadioButton*> options = dialog->findChildren<QRadioButton*>("optFormat");
    QCOMPARE(options.size(), 2);
    const auto chosen = std::find_if(options.cbegin(), options.cend(),
                                     [&format](QRadioButton* o) { return o->text() == format; });
    QVERIFY(chosen != options.cend());
    (*chosen)->setChecked(true);
    dialog->findChild<QLineEdit*>("txtFile")->setText(path);
    click(dialog, "cmdExport");

    // The completion panel appears in all four rows, failures included; only its label and the
    // timer differ.
    QVERIFY(dialog->findChild<QFrame*>("pnlComplete")->isVisible());
    const QString shown = dialog->findChild<QLabel*>("lblComplete")->text();
    if (result.isEmpty())
        QVERIFY(!shown.isEmpty() && !shown.startsWith("File Export"));
    else
        QCOMPARE(shown, result);
    auto* unload = dialog->findChild<QTimer*>("tmrUnload");
    // The unload timer runs only after a successful export, but its interval is 1500 ms either
    // way.
    QCOMPARE(unload->isActive(), closesItself);
    QCOMPARE(unload->interval(), 1500);
    QFile written(path);
    // The file exists exactly when the export succeeded; neither the blank name nor the missing
    // folder leaves one.
    QCOMPARE(written.exists(), closesItself);
    if (closesItself) {
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        QVERIFY(text.contains("OpenSource"));
        // The exported log must hold the OpenSource message but not the secret that message
        // carried.
        QVERIFY(!text.contains(Secret.toUtf8()));
    }
    // Closing the message hides the panel again while the dialog itself stays.
    click(dialog, "cmdCloseMess");
    QVERIFY(!dialog->findChild<QFrame*>("pnlComplete")->isVisible());
}

void TestDebugWindow::closingHidesAndKeepsTheRows() {
    m_window->showWindow();
    // close reports success but only hides the window; the second showWindow brings back both
    // grids with their rows.
    QVERIFY(m_window->close());
    QVERIFY(!m_window->isVisible());
    m_window->showWindow();
    QVERIFY(m_window->isVisible());
    QCOMPARE(rowsOf(m_window.get(), "dtPerformance"), 1);
    QCOMPARE(rowsOf(m_window.get(), "dtMessages"), 1);
}

void TestDebugWindow::popUpBoxShowsTheWindowOnANewMessage() {
    const auto addMessage = [this] {
        // An empty QDateTime is passed as the timestamp; only the arrival of a message matters
        // here.
        m_logs->logMessage({}, "frmMain", "CheckConnections", 0, "QPSQL", "1", "lost");
    };
    addMessage();
    // With the pop-up box unchecked, a new message leaves the window hidden.
    QVERIFY(!m_window->isVisible());
    m_window->findChild<QCheckBox*>("chkPopDebug")->setChecked(true);
    // Clearing the log after checking the box must not show the window; only the next added
    // message does.
    m_logs->clearMessageLog();
    QVERIFY(!m_window->isVisible());
    addMessage();
    QVERIFY(m_window->isVisible());
}

QTEST_MAIN(TestDebugWindow)
#include "tst_debugwindow.moc"
