/*
 * Backs Clock with real time: one shared SystemClock, built on the first systemClock call, reads
 * the local wall clock and the monotonic clock.
 */
#include "platform/Clock.h"

#include <QElapsedTimer>

namespace tqc {

namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 elapsedMs() const override {
        QElapsedTimer timer;
        timer.start();
        return timer.msecsSinceReference();
    }
};

} // namespace

const Clock& systemClock() {
    static const SystemClock clock;
    return clock;
}

} // namespace tqc
