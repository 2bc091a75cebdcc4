#pragma once

#include "FleetModel.h"
#include "db/StatusRow.h"
#include "settings/Settings.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace tqc {

// One of the device's recent batches.
struct RecentBatch {
    qint64 id = 0;
    QDateTime date;
    QString machine;
    QString product;
    std::optional<qint64> size;
    bool excluded = false; // ExType 1: excluded by validation
    QString comments;      // the failed limits of an excluded batch
};

// A row of the event log: a start or stop of the workstation's relay, or a batch of the device
// that validation deleted.
struct LoggedEvent {
    QDateTime at;
    QString what; // "AutoStart", "Shutdown", or the deleted batch key
    QString details;
};

// The means of one inspection item over the last 24 hours, with its average limits when the
// console's own settings file maps that item.
struct ItemAverages {
    qint64 item = 0;
    QString description;
    QList<std::pair<QDateTime, double>> means; // oldest first
    std::optional<double> high;                // AvgH
    std::optional<double> low;                 // AvgL
};

struct RelayDetail {
    FleetRelay relay;
    QDateTime serverNow;
    QList<RecentBatch> batches;              // newest first, at most RecentBatchCount
    QList<LoggedEvent> startsAndStops;       // newest first
    QList<LoggedEvent> deletions;            // newest first
    std::array<int, 24> batchesPerHour{};    // [23] is the hour up to now
    QList<std::pair<qint64, QString>> items; // items with statistics in the last 24 hours
    std::optional<ItemAverages> averages;    // of the chosen item, or the first one
};

constexpr int RecentBatchCount = 50;

// What reading one relay's page found.
struct RelayLookup {
    bool readFailed = false;           // the reason is in target.lastError()
    std::optional<RelayDetail> detail; // nothing when no relay has that key
};

// Reads the page of relay `key` from the fleet `fleet` (read at `fleet.serverNow`). `item`
// chooses the charted inspection item; `limitsFrom` is the settings file whose mapping rows give
// its limits.
RelayLookup readRelayDetail(Database& target, const FleetView& fleet, const StatusRowKey& key,
                            std::optional<qint64> item, const Settings& limitsFrom);

} // namespace tqc
