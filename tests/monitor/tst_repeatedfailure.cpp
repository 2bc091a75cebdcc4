/*
 * Tests monitor/RepeatedFailure with a fixed 10 s interval. failed returns Full for the first
 * failure and for each changed reason, Summary once the interval has run since that Full report,
 * and Quiet in between. attemptDue spaces attempts by a delay that doubles up to the ceiling, and
 * succeeded ends a run, after which a failure is reported in full again.
 */
#include "ManualClock.h"
#include "monitor/RepeatedFailure.h"

#include <QtTest>

using namespace tqc;

namespace {

using Report = RepeatedFailure::Report;

struct Attempt {
    int second;
    const char* reason;
    Report expected;
};

} // namespace

class TestRepeatedFailure : public QObject {
    Q_OBJECT
private slots:
    void reportsTheStartSummariesAndNewReasons();
    void attemptsBackOffUpToTheCeiling();
    void recoveryEndsTheFailure();
};

// With a 10-second interval, a failure that starts at 10:02:00.
void TestRepeatedFailure::reportsTheStartSummariesAndNewReasons() {
    // The clock's date and time supply the start shown in stillFailing, and setElapsedMs drives
    // the interval.
    ManualClock clock(QDateTime(QDate(2026, 3, 5), QTime(10, 2)));
    RepeatedFailure failure(clock);
    // Summaries fall exactly 10 s after each Full, at 10 and at 21; the reason changing at 11
    // restarts the count.
    const Attempt attempts[] = {
        {0, "refused", Report::Full},       {1, "refused", Report::Quiet},
        {9, "refused", Report::Quiet},      {10, "refused", Report::Summary},
        {11, "timed out", Report::Full},    {20, "timed out", Report::Quiet},
        {21, "timed out", Report::Summary}, {22, "timed out", Report::Quiet},
    };
    for (const Attempt& attempt : attempts) {
        clock.setElapsedMs(attempt.second * 1000);
        QCOMPARE(failure.failed(QString::fromLatin1(attempt.reason), 10), attempt.expected);
    }
    QCOMPARE(failure.stillFailing(), QString("still failing, 8 times since 10:02"));
}

void TestRepeatedFailure::attemptsBackOffUpToTheCeiling() {
    ManualClock clock;
    RepeatedFailure failure(clock);
    QList<int> attemptSeconds;
    for (int second = 0; second <= 60; ++second) {
        clock.setElapsedMs(second * 1000);
        if (failure.attemptDue(10)) {
            attemptSeconds << second;
            failure.failed();
        }
    }
    // The gaps double from 1 s until they reach the 10 s ceiling: 1, 2, 4, 8, then 10 each.
    QCOMPARE(attemptSeconds, (QList<int>{0, 1, 3, 7, 15, 25, 35, 45, 55}));
}

void TestRepeatedFailure::recoveryEndsTheFailure() {
    ManualClock clock(QDateTime(QDate(2026, 3, 5), QTime(10, 2)));
    RepeatedFailure failure(clock);
    QVERIFY(!failure.succeeded()); // nothing had failed
    failure.failed("refused", 10);
    clock.advance(1000);
    failure.failed("refused", 10);
    QVERIFY(failure.succeeded());
    QCOMPARE(failure.endedAfter(), QString("after 2 failed attempts since 10:02"));
    QVERIFY(!failure.failing());
    // Recovery clears the backoff, so the next attempt is due immediately.
    QVERIFY(failure.attemptDue(10));
    QCOMPARE(failure.failed("refused", 10), Report::Full); // a new failure is news again
}

QTEST_GUILESS_MAIN(TestRepeatedFailure)
#include "tst_repeatedfailure.moc"
