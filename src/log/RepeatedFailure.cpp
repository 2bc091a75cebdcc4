#include "log/RepeatedFailure.h"

#include <algorithm>

namespace tqc {

namespace {

// Timers fire a little early or late; an attempt this close to its time counts as due, so that
// a one-second tick does not turn a wait of n seconds into n + 1.
constexpr qint64 TickSlackMs = 500;

} // namespace

RepeatedFailure::Report RepeatedFailure::failed(const QString& reason, int summaryIntervalSec) {
    const qint64 nowMs = m_clock.elapsedMs();
    const bool first = m_count == 0;
    if (first)
        m_since = m_clock.now();
    ++m_count;
    m_lastFailureMs = nowMs;
    if (first || reason != m_reason) {
        m_reason = reason;
        m_lastReportMs = nowMs;
        return Report::Full;
    }
    // A short poll rate retries every second or two; a line a minute says enough.
    const int intervalSec = std::max(summaryIntervalSec, MinSummaryIntervalSec);
    if (nowMs - m_lastReportMs + TickSlackMs < qint64(intervalSec) * 1000)
        return Report::Quiet;
    m_lastReportMs = nowMs;
    return Report::Summary;
}

bool RepeatedFailure::succeeded() {
    if (m_count == 0)
        return false;
    m_ended = (m_count == 1 ? QStringLiteral("after 1 failed attempt")
                            : QStringLiteral("after %1 failed attempts").arg(m_count)) +
              QStringLiteral(" since ") + m_since.toString(QStringLiteral("HH:mm"));
    m_count = 0;
    m_reason.clear();
    return true;
}

bool RepeatedFailure::attemptDue(int ceilingSec) const {
    if (m_count == 0)
        return true;
    // 1, 2, 4, ... seconds after the last failure, never more than the ceiling.
    const int doublings = std::min(m_count - 1, 20);
    const qint64 waitMs = std::min(qint64(1) << doublings, qint64(std::max(1, ceilingSec))) * 1000;
    return m_clock.elapsedMs() - m_lastFailureMs + TickSlackMs >= waitMs;
}

QString RepeatedFailure::stillFailing() const {
    return QStringLiteral("still failing, %1 times since %2")
        .arg(m_count)
        .arg(m_since.toString(QStringLiteral("HH:mm")));
}

} // namespace tqc
