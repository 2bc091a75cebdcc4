/*
 * Checks EventBoxView, which follows an EventBox and mirrors its lines as plain text. The first
 * test sets, appends and replaces lines and compares the whole text after each step. The second
 * appends ten more lines than ShownLines while watching the document's contentsChange signal. It
 * shows that each append touched only the end, that the oldest lines were dropped to keep
 * ShownLines blocks, and that the view stays scrolled to the bottom.
 */
#include "log/EventBox.h"
#include "ui/EventBoxView.h"

#include <QtTest>

#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

using namespace tqc;

class TestEventBoxView : public QObject {
    Q_OBJECT
private slots:
    void showsTheTextItFollows();
    void appendsAtTheEndAndKeepsItsLimit();
};

void TestEventBoxView::showsTheTextItFollows() {
    EventBox events;
    events.setEventLines({"Data collection started", "10:00:00"});
    EventBoxView view;
    view.follow(events);
    // The EventBox lines are joined with newlines in the view.
    QCOMPARE(view.toPlainText(), QString("Data collection started\n10:00:00"));
    events.appendEventLines({"Source db error", "no such table"});
    QCOMPARE(view.toPlainText(),
             QString("Data collection started\n10:00:00\nSource db error\nno such table"));
    // setEventText replaces every earlier line with the one text.
    events.setEventText("Scan for new samples at 10:00:05");
    QCOMPARE(view.toPlainText(), QString("Scan for new samples at 10:00:05"));
}

// Every append changes only the document's end; once full, its oldest line goes with it.
void TestEventBoxView::appendsAtTheEndAndKeepsItsLimit() {
    EventBox events;
    EventBoxView view;
    view.follow(events);
    view.show();
    events.setEventText("Scan for new samples at 10:00:00");
    int touchedBeforeEnd = 0;
    int largestChange = 0;
    connect(view.document(), &QTextDocument::contentsChange, this,
            [&](int position, int removed, int added) {
                // characterCount includes the closing paragraph separator, so minus one is the
                // position where the text ends.
                const int end = view.document()->characterCount() - 1;
                // Changes that remove text are not counted, since dropping the oldest line removes
                // from the start. Only a pure insertion that ends before the document's end counts
                // as touching earlier text.
                if (removed == 0 && position + added < end)
                    ++touchedBeforeEnd;
                largestChange = std::max(largestChange, added);
            });
    // Ten more than the limit forces the view to drop lines, including the first scan text.
    const int appended = EventBoxView::ShownLines + 10;
    for (int line = 1; line <= appended; ++line)
        events.appendEventLine(QStringLiteral("Sample %1 completed").arg(line));

    QCOMPARE(touchedBeforeEnd, 0);
    // No single change added more than a newline plus the longest appended line, so the view never
    // rewrote the whole document.
    QVERIFY2(largestChange <= QStringLiteral("\nSample %1 completed").arg(appended).size(),
             qPrintable(QString::number(largestChange)));
    QCOMPARE(view.document()->blockCount(), EventBoxView::ShownLines);
    QCOMPARE(view.document()->firstBlock().text(),
             QStringLiteral("Sample %1 completed").arg(appended - EventBoxView::ShownLines + 1));
    QCOMPARE(view.document()->lastBlock().text(),
             QStringLiteral("Sample %1 completed").arg(appended));
    // After the appends, the view is still scrolled to the bottom.
    QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
}

QTEST_MAIN(TestEventBoxView)
#include "tst_eventboxview.moc"
