#pragma once

#include "platform/Clock.h"

#include <QDateTime>
#include <QString>

namespace tqc {

// One kind of failure that may repeat at every attempt (a connection that stays down), so that
// it is reported when it starts, summarised at most once per interval (and never more often
// than once a minute, however short the interval asked for) while it lasts and
// reported when it clears, and so that the attempts back off: after each failure the next one
// waits twice as long as before, from one second up to a ceiling.
class RepeatedFailure {
public:
    enum class Report {
        Full,    // a new failure, or a new reason: report it in full
        Summary, // the same failure again, and the interval has passed: report stillFailing()
        Quiet,   // the same failure again within the interval
    };

    explicit RepeatedFailure(const Clock& clock)
        : m_clock(clock) {}

    // The shortest time between two summaries.
    static constexpr int MinSummaryIntervalSec = 60;

    // Counts one failed attempt. `reason` tells failures apart: another reason is news. A caller
    // that only backs off passes nothing and ignores the answer.
    Report failed(const QString& reason = {}, int summaryIntervalSec = 0);
    // The attempt worked; true when that ends a failure, whose recovery is then reported.
    bool succeeded();

    bool failing() const { return m_count > 0; }
    // Whether the back-off lets the next attempt run now; always while nothing fails.
    bool attemptDue(int ceilingSec) const;

    int count() const { return m_count; }
    // "still failing, 120 times since 10:02"
    QString stillFailing() const;
    // "after 120 failed attempts since 10:02"; what succeeded() ended.
    QString endedAfter() const { return m_ended; }

private:
    const Clock& m_clock;
    int m_count = 0;
    QString m_reason;
    QDateTime m_since;
    qint64 m_lastFailureMs = 0;
    qint64 m_lastReportMs = 0;
    QString m_ended;
};

} // namespace tqc
