/*
 * Tests DiagnosticLogs, which records performance and message rows, and EventBox, the running text
 * of events. ManualClock supplies tick counts and times the tests set themselves, so step timings
 * come out exact. The tests pin down the message log's row cap, durations counted as whole-second
 * boundaries crossed, step times measured from the previous step with a wrapped counter recorded
 * as zero, and that reportError logs only while enabled. They also cover EventBox's replace,
 * append and keep-newest behaviour with its signals, and the rule that control characters in any
 * outside text are shown escaped, so one entry never spans two lines.
 */
#include "ManualClock.h"
#include "log/DiagnosticLogs.h"
#include "log/EventBox.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tqc;

class TestDiagnosticLogs : public QObject {
    Q_OBJECT
private slots:
    void rowCapEmptiesTheLogPastTwoThousand();
    void performanceDurationCountsSecondBoundaries_data();
    void performanceDurationCountsSecondBoundaries();
    void stepTimeMeasuresFromThePreviousStep();
    void stepTimeOverflowRecordsZero();
    void reportErrorOnlyWhileEnabled();
    void eventBoxReplacesAndAppendsWithCrLf();
    void eventBoxSignalsOnlyWhatChanged();
    void eventBoxKeepsTheNewestLines();
    void outsideTextStaysOnOneLine_data();
    void outsideTextStaysOnOneLine();
    void forgedEventLineIsShownEscaped();
};

// Once the log holds more than 2000 rows, the next message empties it first: 2000 and 2001 rows
// are kept, and the 2002nd leaves one row.
void TestDiagnosticLogs::rowCapEmptiesTheLogPastTwoThousand() {
    DiagnosticLogs logs;
    for (int i = 0; i < 2000; ++i)
        logs.logMessage({}, "frmMain", "p", 0, "s", QString::number(i), "d");
    QCOMPARE(logs.messageLog().size(), 2000);
    logs.logMessage({}, "frmMain", "p", 0, "s", "2000", "d");
    QCOMPARE(logs.messageLog().size(), 2001);
    logs.logMessage({}, "frmMain", "p", 0, "s", "-7", "last");
    QCOMPARE(logs.messageLog().size(), 1);
    QCOMPARE(logs.messageLog().rows().first().number, QString("-7"));
    // The line number is stored as passed, a 16-bit value.
    QCOMPARE(logs.messageLog().rows().first().line, qint16(0));
}

// The duration counts second boundaries crossed, not elapsed time: 0.8 s within one second gives
// 0, 0.2 s across 10:00:59→10:01:00 gives 1, and 1.999 s starting on a boundary gives 1.
void TestDiagnosticLogs::performanceDurationCountsSecondBoundaries_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<double>("seconds");
    QTest::newRow("same second") << "10:00:00.100"
                                 << "10:00:00.900" << 0.0;
    QTest::newRow("boundary crossed") << "10:00:59.900"
                                      << "10:01:00.100" << 1.0;
    QTest::newRow("almost two seconds") << "10:00:00.000"
                                        << "10:00:01.999" << 1.0;
}

void TestDiagnosticLogs::performanceDurationCountsSecondBoundaries() {
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(double, seconds);
    const QDate day(2026, 12, 12);
    DiagnosticLogs logs;
    logs.logPerformance("frmMain", "ScanSource",
                        QDateTime(day, QTime::fromString(start, "hh:mm:ss.zzz")),
                        QDateTime(day, QTime::fromString(end, "hh:mm:ss.zzz")));
    QCOMPARE(logs.performanceLog().rows().first().durationSec, seconds);
}

void TestDiagnosticLogs::stepTimeMeasuresFromThePreviousStep() {
    // The clock's tick counter starts at 5000 ms, with no step clock started yet.
    ManualClock clock({}, 5000);
    DiagnosticLogs logs(clock);
    logs.logStepTime(" Travenor QC", "never started"); // measures from tick 0
    // With no earlier step, the step is measured from tick 0, so 5000 ms gives 5.0 s.
    QCOMPARE(logs.performanceLog().rows().at(0).durationSec, 5.0);
    clock.advance(1234);
    logs.logStepTime(" Travenor QC", "SaveNewBatch - 001");
    const PerformanceRow& row = logs.performanceLog().rows().at(1);
    // This step is measured from the previous one: 6234 − 5000 = 1234 ms, or 1.234 s, and the raw
    // ticks are kept as its start and end.
    QCOMPARE(row.durationSec, 1.234);
    QCOMPARE(row.processStart.toInt(), 5000);
    QCOMPARE(row.processEnd.toInt(), 6234);
    // The step clock now holds 6234, so the next step is measured from there.
    QCOMPARE(logs.stepClock(), 6234);
}

void TestDiagnosticLogs::stepTimeOverflowRecordsZero() {
    // Starts 10 ms below the largest 32-bit value, so 21 more ms wraps the counter negative.
    ManualClock clock({}, std::numeric_limits<qint32>::max() - 10);
    DiagnosticLogs logs(clock);
    logs.startStepClock();
    clock.advance(21); // the 32-bit counter changed sign
    logs.logStepTime("f", "s");
    QCOMPARE(logs.performanceLog().size(), 1);
    // The row is still written, with a duration of 0 rather than a negative or huge figure.
    QCOMPARE(logs.performanceLog().rows().first().durationSec, 0.0);
}

void TestDiagnosticLogs::reportErrorOnlyWhileEnabled() {
    DiagnosticLogs logs;
    // Logging starts disabled, so this report is dropped.
    logs.reportError("basMod1", "OpenSource", 0, "QSQLITE", "1", "no file");
    QCOMPARE(logs.messageLog().size(), 0);
    logs.setEnabled(true);
    logs.reportError("basMod1", "OpenSource", 0, "QSQLITE", "1", "no file");
    QCOMPARE(logs.messageLog().size(), 1);
    // reportError takes no time argument, so the row's timestamp comes from the clock.
    QVERIFY(logs.messageLog().rows().first().when.isValid());
}

void TestDiagnosticLogs::eventBoxReplacesAndAppendsWithCrLf() {
    EventBox box;
    box.setEventText("Scan for new samples at 10:00:00");
    box.appendEventLine("No samples detected");
    // Appending joins the new line to the existing text with CR LF.
    QCOMPARE(box.text(), QString("Scan for new samples at 10:00:00\r\nNo samples detected"));
    box.setEventText("replaced");
    QCOMPARE(box.text(), QString("replaced"));
    box.setEventText("");
    box.appendEventLine("after an empty text");
    // Appending to empty text still adds the CR LF, leaving an empty first line.
    QCOMPARE(box.text(), QString("\r\nafter an empty text"));
}

void TestDiagnosticLogs::eventBoxSignalsOnlyWhatChanged() {
    EventBox box;
    QSignalSpy replaced(&box, &EventBox::textReplaced);
    QSignalSpy appended(&box, &EventBox::lineAppended);
    QSignalSpy written(&box, &EventBox::eventWritten);
    box.setEventText("Scan for new samples at 10:00:00");
    box.appendEventLine("Processing new batch");
    box.appendEventLine("Sample completed");
    // setEventText emits only textReplaced and each append emits only lineAppended, while
    // eventWritten fires for all three changes.
    QCOMPARE(replaced.size(), 1);
    QCOMPARE(replaced.first().first().toString(), QString("Scan for new samples at 10:00:00"));
    QCOMPARE(appended.size(), 2);
    QCOMPARE(appended.last().first().toString(), QString("Sample completed"));
    QCOMPARE(written.size(), 3);
}

void TestDiagnosticLogs::eventBoxKeepsTheNewestLines() {
    EventBox box;
    // The two initial lines plus KeptLines appended ones overflow the box, so the oldest are
    // dropped until "1" is first.
    box.setEventLines({"first", "second"});
    for (int line = 1; line <= EventBox::KeptLines; ++line)
        box.appendEventLine(QString::number(line));
    const QStringList lines = box.text().split("\r\n");
    QCOMPARE(lines.size(), EventBox::KeptLines);
    QCOMPARE(lines.first(), QString("1"));
    QCOMPARE(lines.last(), QString::number(EventBox::KeptLines));
}

void TestDiagnosticLogs::outsideTextStaysOnOneLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain, backslash kept") << "C:\\data\\a.csv"
                                           << "C:\\data\\a.csv";
    QTest::newRow("line feed") << "a\nb"
                               << "a\\nb";
    QTest::newRow("CR LF") << "a\r\nb"
                           << "a\\r\\nb";
    QTest::newRow("tab") << "a\tb"
                         << "a\\tb";
    QTest::newRow("NUL") << QString(QChar(0)) << "\\x00";
    QTest::newRow("terminal escape") << "\x1b[2J"
                                     << "\\x1B[2J";
    QTest::newRow("DEL") << "\x7f"
                         << "\\x7F";
    QTest::newRow("C1 next line") << QString(QChar(0x85)) << "\\x85";
    QTest::newRow("line separator") << QString(QChar(0x2028)) << "\\u2028";
    QTest::newRow("not a control") << "Grüße ✓"
                                   << "Grüße ✓";
}

// Every text the box or the message log takes, whoever wrote it.
void TestDiagnosticLogs::outsideTextStaysOnOneLine() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    EventBox box;
    box.appendEventLine(text);
    // The box was empty, so the line follows the CR LF that every append adds.
    QCOMPARE(box.text(), "\r\n" + shown);
    DiagnosticLogs logs;
    logs.logMessage({}, text, text, 0, text, text, text);
    const MessageRow& row = logs.messageLog().rows().first();
    // Every text field of the message row is escaped in the same way.
    for (const QString& field : {row.form, row.procedure, row.source, row.number, row.description})
        QCOMPARE(field, shown);
}

// A data file named to look like two events shows as one line wherever events go.
void TestDiagnosticLogs::forgedEventLineIsShownEscaped() {
    EventBox box;
    QSignalSpy written(&box, &EventBox::eventWritten);
    box.setEventText("Scan for new samples at 10:00:00");
    // The CR LF inside the file name is escaped, so the name cannot pass for a second, timestamped
    // event.
    box.appendEventLine("Loaded data file a\r\n10:00:01  Sample completed (Batch ID 999).csv");
    // The list is written as one event: its lines are joined with CR LF, while the LF inside a
    // line is escaped.
    box.appendEventLines({"Source database error:", "server says\nno"});
    QCOMPARE(box.text().split("\r\n"),
             QStringList({"Scan for new samples at 10:00:00",
                          "Loaded data file a\\r\\n10:00:01  Sample completed (Batch ID 999).csv",
                          "Source database error:", "server says\\nno"}));
    // Index 1 is the forged append, and its signal text carries no raw LF.
    QCOMPARE(written.at(1).first().toString().count(u'\n'), 0);
    QCOMPARE(written.at(2).first().toString(), "Source database error:\r\nserver says\\nno");
}

QTEST_GUILESS_MAIN(TestDiagnosticLogs)
#include "tst_diagnosticlogs.moc"
