/*
 * Tests log/RepeatedFailure, which decides how loudly each failure in an unbroken run is reported
 * and when the next attempt is due. failed(reason, interval) returns Full for the first failure or
 * a changed reason, Summary once enough time has run since that Full report, and Quiet otherwise.
 * stillFailing and endedAfter describe the run by its count and start time, and succeeded closes
 * it. attemptDue spaces attempts by a doubling delay that stops at the given ceiling.
 */
#include "ManualClock.h"
#include "log/RepeatedFailure.h"

#include <QtTest>

using namespace tqc;

namespace {

using Report = RepeatedFailure::Report;

// One call to failed: the elapsed second it happens at, its reason, and the report expected back.
struct Attempt {
    int second;
    const char* reason;
    Report expected;
};
using Attempts = QList<Attempt>;

} // namespace

class TestRepeatedFailure : public QObject {
    Q_OBJECT
private slots:
    void reportsTheStartSummariesAndNewReasons_data();
    void reportsTheStartSummariesAndNewReasons();
    void attemptsBackOffUpToTheCeiling();
    void recoveryEndsTheFailure();
};

void TestRepeatedFailure::reportsTheStartSummariesAndNewReasons_data() {
    QTest::addColumn<int>("interval");
    QTest::addColumn<Attempts>("attempts");
    // A poll rate of a second asks for a summary every second: one a minute is enough.
    QTest::newRow("1 s: a minute")
        << 1 << Attempts{{0, "refused", Report::Full},        {1, "refused", Report::Quiet},
                         {59, "refused", Report::Quiet},      {60, "refused", Report::Summary},
                         {61, "timed out", Report::Full},     {120, "timed out", Report::Quiet},
                         {121, "timed out", Report::Summary}, {122, "timed out", Report::Quiet}};
    // A 1 s interval is lengthened to a minute, while 90 s is used as given, so summaries come 90
    // s after each Full: at 90 and 181.
    QTest::newRow("90 s")
        << 90 << Attempts{{0, "refused", Report::Full},        {60, "refused", Report::Quiet},
                          {89, "refused", Report::Quiet},      {90, "refused", Report::Summary},
                          {91, "timed out", Report::Full},     {150, "timed out", Report::Quiet},
                          {181, "timed out", Report::Summary}, {182, "timed out", Report::Quiet}};
}

// A failure that starts at 10:02:00, with the interval the caller asks for.
void TestRepeatedFailure::reportsTheStartSummariesAndNewReasons() {
    QFETCH(int, interval);
    QFETCH(Attempts, attempts);
    ManualClock clock(QDateTime(QDate(2026, 3, 5), QTime(10, 2)));
    RepeatedFailure failure(clock);
    for (const Attempt& attempt : std::as_const(attempts)) {
        // The elapsed time is set absolutely for each attempt, not advanced.
        clock.setElapsedMs(attempt.second * 1000);
        QCOMPARE(failure.failed(QString::fromLatin1(attempt.reason), interval), attempt.expected);
    }
    // All eight calls count, and the run's start is shown as hours and minutes.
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
    // The gaps go 1, 2, 4 and 8 s, then stay at the 10 s ceiling: 0, 1, 3, 7, 15, 25 and so on.
    QCOMPARE(attemptSeconds, (QList<int>{0, 1, 3, 7, 15, 25, 35, 45, 55}));
}

void TestRepeatedFailure::recoveryEndsTheFailure() {
    ManualClock clock(QDateTime(QDate(2026, 3, 5), QTime(10, 2)));
    RepeatedFailure failure(clock);
    // With no failure under way, succeeded reports that nothing ended.
    QVERIFY(!failure.succeeded()); // nothing had failed
    failure.failed("refused", 10);
    clock.advance(1000);
    failure.failed("refused", 10);
    QVERIFY(failure.succeeded());
    // The ended run reports both failures and its start time.
    QCOMPARE(failure.endedAfter(), QString("after 2 failed attempts since 10:02"));
    QVERIFY(!failure.failing());
    // After recovery the backoff is cleared, so an attempt is due at once.
    QVERIFY(failure.attemptDue(10));
    QCOMPARE(failure.failed("refused", 10), Report::Full); // a new failure is news again
}

QTEST_GUILESS_MAIN(TestRepeatedFailure)
#include "tst_repeatedfailure.moc"
