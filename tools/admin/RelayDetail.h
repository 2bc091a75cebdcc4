#pragma once

#include "FleetModel.h"
#include "db/StatusRow.h"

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

// The means of one inspection item over the last 24 hours, with its average limits when they
// are known. Each relay keeps its limits in its own settings file, which the central database
// does not hold, so a page read from it has none.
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
    QList<RecentBatch> batches;        // newest first, at most RecentBatchCount
    QList<LoggedEvent> startsAndStops; // newest first
    QList<LoggedEvent> deletions;      // newest first
    // Whole hours of the server's clock: [23] is the current hour (up to now), [0] the hour 23
    // hours before it.
    std::array<int, 24> batchesPerHour{};
    QList<std::pair<qint64, QString>> items; // items with statistics in the last 24 hours
    std::optional<ItemAverages> averages;    // of the chosen item, or the first one
};

constexpr int RecentBatchCount = 50;

// What reading one relay's page found.
struct RelayLookup {
    bool readFailed = false;           // the reason is in target.lastError()
    std::optional<RelayDetail> detail; // nothing when no relay has that key
};

// Reads the page of relay `key` (codes compare without case) from the fleet `fleet` (read at
// `fleet.serverNow`). `item` chooses the charted inspection item.
RelayLookup readRelayDetail(Database& target, const FleetView& fleet, const StatusRowKey& key,
                            std::optional<qint64> item);

// The start of the whole hour of the server's clock that `when` lies in.
QDateTime hourStart(const QDateTime& when);

} // namespace tqc
