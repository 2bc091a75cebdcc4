#pragma once

#include <QDateTime>
#include <QString>

namespace tqc {

// Sets this computer's clock. Tests use a fake: they never set the machine's clock.
class SystemClockSetter {
public:
    virtual ~SystemClockSetter() = default;
    // Sets the local wall-clock date-time; false (with the reason in `error`) when the system
    // refuses, e.g. without the CAP_SYS_TIME capability.
    virtual bool setLocalDateTime(const QDateTime& local, QString& error) = 0;
};

// The real setter: clock_settime(CLOCK_REALTIME).
class RealtimeClockSetter final : public SystemClockSetter {
public:
    bool setLocalDateTime(const QDateTime& local, QString& error) override;
};

} // namespace tqc
