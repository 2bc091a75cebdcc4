#pragma once

#include "db/Database.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tqc {

// When a relay counts as having a problem.
struct FleetThresholds {
    qint64 statusPeriodSeconds = 30;   // a running relay writes its row this often
    int silentPeriods = 3;             // not reporting after this many periods without a write
    qint64 driftToleranceSeconds = 60; // used when xcftSystem sets no intSyncTol of 1 or more
    qint64 batchGapSeconds = 3600;     // a running relay without a batch (or start) for this long
};

enum class FleetProblem { NotReporting, ErrorAnswer, ClockDrift, NoRecentBatch };

// What the console says about a problem, e.g. "not reporting".
QString problemText(FleetProblem problem);

// One relay as the console shows it: its status row and what is wrong with it.
struct FleetRelay {
    QString workstation;
    QString device;
    QString version;
    QString mode;
    QString recent; // strRecent, with the value of a secret setting hidden
    QDateTime started;
    bool stopped = false; // its last write was the one it makes when it is closed in order
    std::optional<qint64> lastBatchId; // kcBatchID; once stopped, the device's newest batch key
    QDateTime lastBatchDate;           // newest dtBatchDate of the device; invalid: none
    // Since the newest batch, or since the start when that is later; nothing when neither is
    // known.
    std::optional<qint64> secondsWithoutBatch;
    std::optional<qint64> driftSeconds;  // local minus server clock at the last write
    std::optional<qint64> secondsSilent; // since the last write, by the server's clock
    QList<FleetProblem> problems;
};

// Figures per device code for the plant's monitoring.
struct DeviceFigures {
    qint64 batchesLastHour = 0;
    qint64 validationDeletions = 0; // audit rows of batches deleted by validation, ever
};

struct FleetView {
    QDateTime serverNow;
    qint64 driftToleranceSeconds = 0;
    QList<FleetRelay> relays; // relays with problems first, each group by workstation and device
    // Every device with a status row or a validation deletion, under the spelling of its status
    // row (codes compare without case).
    QHash<QString, DeviceFigures> devices;
};

// Whether two codes (workstation, device) name the same thing: they compare without case, as
// the central database compares them.
bool sameCode(const QString& a, const QString& b);

// Reads every status row and the figures of their devices; nothing when a read failed (the
// reason is in target.lastError()). `serverNow` is the server's current time. Each figure is
// read per status row through the device and date index of the batches, so the cost follows the
// number of relays, not of batches.
std::optional<FleetView> readFleet(Database& target, const QDateTime& serverNow,
                                   const FleetThresholds& thresholds);

// The strLevel of the audit rows of batches deleted by validation.
QString validationDeletionLevel();

// The device code an audit row of a validation deletion names in its details; empty if none.
QString deletedDevice(const QString& details);

} // namespace tqc
