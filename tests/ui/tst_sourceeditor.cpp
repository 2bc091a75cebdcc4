/*
 * Qt Test cases that drive SourceEditorWindow over a SourceFixture file of several source types.
 * Answers to the window's questions come from m_prompt.answers, and what it asked and told is read
 * back from the same prompt. open gives SourceEditing two callbacks that close and reopen the
 * fixture's own connection to the file. The tests cover the controls shown for each type,
 * confirmation before deleting, the modal individuals table and the compaction messages. They
 * check row counts both in the grid and in the file through countOf.
 */
#include "ScriptedPrompt.h"
#include "SourceFixture.h"
#include "log/DiagnosticLogs.h"
#include "source/SourceCompaction.h"
#include "source/SourceEditing.h"
#include "ui/IndividualsWindow.h"
#include "ui/SourceEditorWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace tqc;

namespace {

// A fixed start time; samples are placed at offsets from it so their newest-first order in the
// grid is known.
const QDateTime Base(QDate(2026, 3, 5), QTime(8, 0));

// The table text is appended to the SQL, so callers may add a WHERE clause. A query with no value
// gives -1, which never equals an expected count.
qint64 countOf(Database& db, const QString& table) {
    return db.queryValue("SELECT COUNT(*) FROM " + table).value_or(-1).toLongLong();
}

} // namespace

class TestSourceEditor : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void controlsFollowTheSourceType_data();
    void controlsFollowTheSourceType();
    void delKeyDeletesOnlyOnYes_data();
    void delKeyDeletesOnlyOnYes();
    void deleteAllAsksFirstAndOnlyWithRecords();
    void individualsShowTheCurrentSampleOnly();
    void compactionTellsItsOutcome_data();
    void compactionTellsItsOutcome();

private:
    // The editor over the fixture's file, shown; the fixture's own connection is its other holder.
    SourceEditorWindow& open(SourceFixture& source);
    QTableView* grid() { return m_window->findChild<QTableView*>("grdSamples"); }
    QString label(const char* name) { return m_window->findChild<QLabel*>(name)->text(); }
    QPushButton* button(const char* name) { return m_window->findChild<QPushButton*>(name); }

    DiagnosticLogs m_logs;
    ScriptedPrompt m_prompt;
    std::unique_ptr<SourceEditing> m_editing;
    std::unique_ptr<SourceEditorWindow> m_window;
};

void TestSourceEditor::init() {
    // Clears queued answers and recorded questions and messages left by the previous test.
    m_prompt = {};
}

void TestSourceEditor::cleanup() {
    // The window holds a reference to *m_editing, so it is destroyed first.
    m_window.reset();
    m_editing.reset();
}

SourceEditorWindow& TestSourceEditor::open(SourceFixture& source) {
    m_editing = std::make_unique<SourceEditing>(
        source.spec(), source.type(), m_logs,
        SourceFileHolders{[&source] {
                              // First callback: closes the fixture's connection and reports
                              // success. The second reopens it with the same spec.
                              source.db().close();
                              return true;
                          },
                          [&source] { source.db().open(source.spec()); }});
    m_window = std::make_unique<SourceEditorWindow>(*m_editing, m_prompt, 0);
    m_window->show();
    return *m_window;
}

void TestSourceEditor::controlsFollowTheSourceType_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("individuals");
    QTest::addColumn<bool>("deleteAll");
    // Columns: type, grid and label row count, whether Individuals is visible, whether Delete All
    // is enabled. NEO gets a batch yet shows no rows.
    QTest::newRow("SODIM: no individuals button") << "SODIM" << 2 << false << true;
    QTest::newRow("KC") << "KC" << 1 << true << true;
    QTest::newRow("NEO: no record view") << "NEO" << 0 << false << false;
}

void TestSourceEditor::controlsFollowTheSourceType() {
    QFETCH(QString, type);
    SourceFixture source(type);
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    // Each source type is seeded through its own fixture call so that the row counts in the data
    // table hold.
    if (type == "SODIM")
        QVERIFY(source.addSodimSample(1, Base, {}, {{{"Weight", 0.7}}, {{"Weight", 0.8}}}));
    else if (type == "KC")
        QVERIFY(source.addKcSample(1, Base, {}, {{{"Weight", 0.7}}}));
    else
        QVERIFY(source.addNeoBatch("B1", Base, "Maker 1", {{{"IndividualWeight", 0.7}}}));

    open(source);
    QCOMPARE(m_window->windowTitle(), QStringLiteral(" Source Database Viewer/Editor"));
    QTEST(grid()->model()->rowCount(), "records");
    QTEST(label("lblRecords").toInt(), "records");
    // The size label must be digits, a dot and exactly two decimals, e.g. "0.25".
    QVERIFY(QRegularExpression("^\\d+\\.\\d\\d$").match(label("lblFileSize")).hasMatch());
    QTEST(button("cmdIndividuals")->isVisible(), "individuals");
    QTEST(button("cmdDeleteAll")->isEnabled(), "deleteAll");
    QVERIFY(button("cmdCompact")->isEnabled());
}

void TestSourceEditor::delKeyDeletesOnlyOnYes_data() {
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("left");
    QTest::newRow("No keeps the record") << false << 2;
    QTest::newRow("Yes deletes it") << true << 1;
}

void TestSourceEditor::delKeyDeletesOnlyOnYes() {
    QFETCH(bool, yes);
    QFETCH(int, left);
    SourceFixture source("KC");
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    // Sample 2 is a minute newer than sample 1, so it sits first and is the current row.
    QVERIFY(source.addKcSample(1, Base, {}, {}) && source.addKcSample(2, Base.addSecs(60), {}, {}));
    open(source);
    // One queued answer for the single question the Delete key asks: No leaves 2 records, Yes
    // leaves 1.
    m_prompt.answers = {yes};
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_Delete);
    QCOMPARE(m_prompt.asked, QStringList{SourceEditorTexts::DeleteOne});
    QCOMPARE(countOf(source.db(), "SampleData"), left);
    QCOMPARE(grid()->model()->rowCount(), left);
    // The newest sample is the current row, so it is the one deleted.
    QCOMPARE(countOf(source.db(), "SampleData WHERE SampleNumber = 1"), 1);
}

void TestSourceEditor::deleteAllAsksFirstAndOnlyWithRecords() {
    SourceFixture source("SNUS");
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    // One loaded sample with two individual weights: one SampleData row plus its SampleIndv rows.
    QVERIFY(source.addLoadedSample(Base, {}, {{{"Weight", 1.0}}, {{"Weight", 2.0}}}));
    open(source);

    // A No answer deletes nothing and leaves the one sample.
    m_prompt.answers = {false};
    QTest::mouseClick(button("cmdDeleteAll"), Qt::LeftButton);
    QCOMPARE(countOf(source.db(), "SampleData"), 1);
    m_prompt.answers = {true};
    QTest::mouseClick(button("cmdDeleteAll"), Qt::LeftButton);
    // Both clicks asked the same DeleteAll question; the Yes also emptied SampleIndv.
    QCOMPARE(m_prompt.asked, QStringList(2, SourceEditorTexts::DeleteAll));
    QCOMPARE(countOf(source.db(), "SampleData"), 0);
    QCOMPARE(countOf(source.db(), "SampleIndv"), 0);
    QCOMPARE(label("lblRecords"), QStringLiteral("0"));
    // An empty file still leaves Delete All and the grid enabled.
    QVERIFY(button("cmdDeleteAll")->isEnabled() && grid()->isEnabled());

    // Nothing left: told so, asked nothing.
    QTest::mouseClick(button("cmdDeleteAll"), Qt::LeftButton);
    QCOMPARE(m_prompt.asked.size(), 2);
    QCOMPARE(m_prompt.informed, QStringList{SourceEditorTexts::NothingToDelete});
    // With no rows left, Individuals has no current sample and says NothingSelected.
    QTest::mouseClick(button("cmdIndividuals"), Qt::LeftButton);
    QCOMPARE(m_prompt.informed.last(), SourceEditorTexts::NothingSelected);
}

void TestSourceEditor::individualsShowTheCurrentSampleOnly() {
    SourceFixture source("KC");
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    // Sample n gets n+1 rods of weight n at Base plus n minutes. Newest first, the rows read 3, 2,
    // 1, so row 1 is sample 2 with 3 rods.
    for (int n = 1; n <= 3; ++n) {
        QList<Columns> rods;
        for (int rod = 0; rod < n + 1; ++rod)
            rods << Columns{{"Weight", n}};
        QVERIFY(source.addKcSample(n, Base.addSecs(60 * n), {}, rods));
    }
    open(source);
    grid()->setCurrentIndex(grid()->model()->index(1, 0)); // sample 2, newest first

    int shownRows = -1;
    QList<int> sampleNumbers;
    // The individuals window is modal, so the click blocks in its event loop. This zero timer
    // fires inside that loop, reads the table and closes the window, letting the click return.
    QTimer::singleShot(0, qApp, [&] {
        auto* window = qobject_cast<IndividualsWindow*>(QApplication::activeModalWidget());
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral(" Individuals Table"));
        const QAbstractItemModel* rods = window->findChild<QTableView*>("grdIndividuals")->model();
        shownRows = rods->rowCount();
        for (int row = 0; row < rods->rowCount(); ++row)
            sampleNumbers << rods->index(row, 0).data().toInt();
        window->close();
    });
    QTest::mouseClick(button("cmdIndividuals"), Qt::LeftButton);
    // Only sample 2's three rods are listed, each with sample number 2 in column 0.
    QCOMPARE(shownRows, 3);
    QCOMPARE(sampleNumbers, QList<int>(3, 2));
}

void TestSourceEditor::compactionTellsItsOutcome_data() {
    QTest::addColumn<bool>("blocked");
    QTest::newRow("compacted") << false;
    QTest::newRow("the copy cannot be written") << true;
}

void TestSourceEditor::compactionTellsItsOutcome() {
    QFETCH(bool, blocked);
    SourceFixture source("KC");
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    QVERIFY(source.addKcSample(1, Base, {}, {{{"Weight", 0.7}}}));
    // Makes compactionTempPath a non-empty directory; the blocked row expects writing the copy
    // there to fail.
    if (blocked)
        QVERIFY(QDir().mkpath(compactionTempPath(source.path()) + "/in-use"));
    open(source);

    QTest::mouseClick(button("cmdCompact"), Qt::LeftButton);
    if (blocked) {
        // Failure gives two Exclamation messages: the first names the temp path, the last is
        // CompactionFailedMessage.
        QCOMPARE(m_prompt.informed.size(), 2);
        QVERIFY(m_prompt.informed.first().contains(compactionTempPath(source.path())));
        QCOMPARE(m_prompt.informed.last(), CompactionFailedMessage);
        QCOMPARE(m_prompt.icons, QList<PromptIcon>(2, PromptIcon::Exclamation));
    } else {
        // Success gives a single CompactionDoneMessage with the Information icon.
        QCOMPARE(m_prompt.informed, QStringList{CompactionDoneMessage});
        QCOMPARE(m_prompt.icons, QList<PromptIcon>{PromptIcon::Information});
    }
    // Either way the grid shows the file again and the relay's connection is back.
    QCOMPARE(grid()->model()->rowCount(), 1);
    QVERIFY(source.db().isOpen());
    QVERIFY(button("cmdCompact")->isEnabled());
    // Whichever way compaction went, no override cursor is left set.
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// QTEST_MAIN runs every private slot; the moc include is needed for the Q_OBJECT class declared in
// this file.
QTEST_MAIN(TestSourceEditor)
#include "tst_sourceeditor.moc"
