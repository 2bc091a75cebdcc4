#pragma once

#include <QDateTime>

namespace tqc {

// The program's one source of time: the local wall-clock date-time (which a clock sync may move)
// and a monotonic millisecond count (which nothing moves), so that tests can set both.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Milliseconds since some fixed moment; never goes back.
    virtual qint64 elapsedMs() const = 0;

    QDate today() const { return now().date(); }
    QTime timeOfDay() const { return now().time(); }
};

// The system's clocks.
const Clock& systemClock();

} // namespace tqc
