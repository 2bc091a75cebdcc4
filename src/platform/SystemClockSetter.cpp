/*
 * Sets the system's real-time clock from a local date-time, turning its instant into whole seconds
 * and nanoseconds since the epoch.
 */
#include "platform/SystemClockSetter.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace tqc {

bool RealtimeClockSetter::setLocalDateTime(const QDateTime& local, QString& error) {
    const qint64 ms = local.toMSecsSinceEpoch();
    timespec when{};
    when.tv_sec = time_t(ms / 1000);
    // Milliseconds become nanoseconds: 1234 ms gives 1 s and 234000000 ns.
    when.tv_nsec = long(ms % 1000) * 1000000L;
    if (clock_settime(CLOCK_REALTIME, &when) == 0)
        return true;
    const int code = errno;
    error = QStringLiteral("clock_settime: %1 (%2)")
                .arg(QString::fromLocal8Bit(strerror(code)))
                .arg(code);
    return false;
}

} // namespace tqc
