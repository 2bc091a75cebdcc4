/*
 * Tracks the background reads of the fleet. readStarted marks a read in progress. readEnded clears
 * that mark and keeps the outcome, replacing the fleet only on success, so a failed read leaves
 * the earlier figures in use. healthText turns this state into the /healthz text, with ages
 * measured from a given time.
 */
#include "FleetSnapshot.h"

namespace tqc {

void FleetSnapshot::readStarted(const QDateTime& at) {
    m_readingSince = at;
}

void FleetSnapshot::readEnded(const std::optional<FleetView>& fleet, const QString& failure,
                              const QDateTime& at) {
    // Clearing the start time is what makes isReading() false.
    m_readingSince = {};
    m_lastReadEnded = at;
    m_lastReadSucceeded = fleet.has_value();
    // The failure text is kept only while the last read failed; a success clears it.
    m_lastFailure = fleet ? QString() : failure;
    if (fleet) {
        m_fleet = fleet;
        m_fleetReadAt = at;
    }
}

std::optional<qint64> FleetSnapshot::fleetAgeSeconds(const QDateTime& now) const {
    return m_fleet ? std::optional<qint64>(m_fleetReadAt.secsTo(now)) : std::nullopt;
}

QString FleetSnapshot::healthText(const QDateTime& now) const {
    QString text = QStringLiteral("console: ok\n");
    // A read has ended, not merely started, before its outcome is told; until then only "not read
    // yet" is shown.
    if (!anyReadEnded())
        text += QStringLiteral("database: not read yet\n");
    else if (m_lastReadSucceeded)
        text += QStringLiteral("database: last read succeeded %1 s ago\n")
                    .arg(m_lastReadEnded.secsTo(now));
    else
        text += QStringLiteral("database: last read failed %1 s ago: %2\n")
                    .arg(m_lastReadEnded.secsTo(now))
                    .arg(m_lastFailure.simplified());
    if (m_fleet)
        text += QStringLiteral("fleet figures: %1 s old\n").arg(m_fleetReadAt.secsTo(now));
    if (isReading())
        text += QStringLiteral("database: a read has been waiting %1 s\n")
                    .arg(m_readingSince.secsTo(now));
    return text;
}

} // namespace tqc
