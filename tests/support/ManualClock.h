#pragma once

#include "platform/Clock.h"

namespace tqc {

// A clock that moves only when told: advance() moves the wall clock and the monotonic count
// together; setNow() moves the wall clock alone, as a clock sync would.
class ManualClock final : public Clock {
public:
    explicit ManualClock(const QDateTime& start = QDateTime(QDate(2026, 3, 5), QTime(9, 30)),
                         qint64 elapsedMs = 0)
        : m_now(start)
        , m_elapsedMs(elapsedMs) {}

    QDateTime now() const override { return m_now; }
    qint64 elapsedMs() const override { return m_elapsedMs; }

    void advance(qint64 ms) {
        m_now = m_now.addMSecs(ms);
        m_elapsedMs += ms;
    }
    void setNow(const QDateTime& now) { m_now = now; }
    void setElapsedMs(qint64 ms) { m_elapsedMs = ms; }

private:
    QDateTime m_now;
    qint64 m_elapsedMs;
};

} // namespace tqc
