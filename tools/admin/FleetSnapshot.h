#pragma once

#include "FleetModel.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tqc {

// The console's newest reading of the fleet and how its reads of the central database went:
// what the fleet page, /metrics and /healthz answer from without waiting for the database. Times
// are the console's own clock.
class FleetSnapshot {
public:
    void readStarted(const QDateTime& at);
    // `fleet` is what the read found; nothing, with `failure` saying why, when it failed (the
    // fleet read before is kept).
    void readEnded(const std::optional<FleetView>& fleet, const QString& failure,
                   const QDateTime& at);

    bool anyReadEnded() const { return m_lastReadEnded.isValid(); }
    bool isReading() const { return m_readingSince.isValid(); }
    bool lastReadSucceeded() const { return m_lastReadSucceeded; }
    const QString& lastFailure() const { return m_lastFailure; }
    // The newest fleet read that succeeded; nothing before the first.
    const std::optional<FleetView>& fleet() const { return m_fleet; }
    const QDateTime& fleetReadAt() const { return m_fleetReadAt; }

    // Seconds since the newest fleet was read; nothing before the first.
    std::optional<qint64> fleetAgeSeconds(const QDateTime& now) const;

    // What /healthz says: the console answers, how the last read went and how old its figures
    // are, and how long a read has been waiting.
    QString healthText(const QDateTime& now) const;

private:
    std::optional<FleetView> m_fleet;
    QDateTime m_fleetReadAt;
    QDateTime m_readingSince;
    QDateTime m_lastReadEnded;
    bool m_lastReadSucceeded = false;
    QString m_lastFailure;
};

} // namespace tqc
