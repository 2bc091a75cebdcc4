/*
 * Builds the detail page of one relay from the central database. readRelayDetail first finds the
 * relay in a fleet view that was already read, matching both workstation and device code. It then
 * fills one RelayDetail through three readers, in order: recent batches, start/stop and deletion
 * events, then the 24-hour charts. Each reader appends to that shared detail and returns false as
 * soon as one of its queries fails, which stops the chain before the later readers run.
 */
#include "RelayDetail.h"

#include <algorithm>

namespace tqc {

namespace {

// Caps both event lists: the start/stop query limits its rows in SQL, while the deletion loop
// counts its matches itself.
constexpr int EventCount = 20;

// Reads the device's newest RecentBatchCount batches. Ties on date are broken by batch key, newest
// first, so the order is stable. A NULL batch size stays nullopt instead of becoming 0, and a
// batch counts as excluded only when ExType is exactly 1.
bool readBatches(Database& target, const QString& device, RelayDetail& detail) {
    const Dialect& dialect = target.dialect();
    const std::optional<Rows> rows = target.query(
        QStringLiteral("SELECT ") + dialect.topPrefix(RecentBatchCount) +
            QStringLiteral("kcInspBatch, dtBatchDate, kcMachine, kcProduct, intBatchSize, ExType, "
                           "strComments FROM xdatInspBatch WHERE kcDevice = ? "
                           "ORDER BY dtBatchDate DESC, kcInspBatch DESC") +
            dialect.limitSuffix(RecentBatchCount),
        {device});
    // A failed query leaves `detail` without batches, and the caller drops the whole detail.
    if (!rows)
        return false;
    for (const QSqlRecord& row : *rows) {
        const QVariant size = row.value(QStringLiteral("intBatchSize"));
        detail.batches.append({row.value(0).toLongLong(), dateTimeFromDb(row.value(1)),
                               row.value(2).toString(), row.value(3).toString(),
                               size.isNull() ? std::nullopt : std::optional(size.toLongLong()),
                               row.value(QStringLiteral("ExType")).toInt() == 1,
                               row.value(QStringLiteral("strComments")).toString()});
    }
    return true;
}

// Both queries run before either result is checked, so a failure in one does not stop the other
// from being sent.
bool readEvents(Database& target, const StatusRowKey& key, RelayDetail& detail) {
    const Dialect& dialect = target.dialect();
    const std::optional<Rows> events =
        target.query(QStringLiteral("SELECT ") + dialect.topPrefix(EventCount) +
                         QStringLiteral("dtDateTime, strMode, strVersion FROM xlogStartup "
                                        "WHERE strWorkstation = ? AND strMode IN (?, ?) "
                                        "ORDER BY dtDateTime DESC") +
                         dialect.limitSuffix(EventCount),
                     {key.workstation, QStringLiteral("AutoStart"), QStringLiteral("Shutdown")});
    // A deletion row names its device only inside its details.
    const std::optional<Rows> deletions =
        target.query(QStringLiteral("SELECT dtDateTime, kcInspBatch, strDetails FROM xlogStartup "
                                    "WHERE strLevel = ? ORDER BY dtDateTime DESC"),
                     {validationDeletionLevel()});
    if (!events || !deletions)
        return false;
    for (const QSqlRecord& row : *events)
        detail.startsAndStops.append({dateTimeFromDb(row.value(0)), row.value(1).toString(),
                                      QStringLiteral("version ") + row.value(2).toString()});
    // The deletion query has no device filter and no limit, so every row of that level is read.
    // Its device is parsed out of the details text and compared ignoring case. The rows arrive
    // newest first, so the first EventCount matches are the newest ones.
    for (const QSqlRecord& row : *deletions) {
        if (detail.deletions.size() == EventCount)
            break;
        if (!sameCode(deletedDevice(row.value(2).toString()), key.deviceCode))
            continue;
        detail.deletions.append(
            {dateTimeFromDb(row.value(0)), row.value(1).toString(), row.value(2).toString()});
    }
    return true;
}

// Counts the device's batches per hour and collects the means of one inspection item over a
// 24-hour window of whole hours.
bool readCharts(Database& target, const QString& device, const QDateTime& serverNow,
                std::optional<qint64> chosen, RelayDetail& detail) {
    const QDateTime currentHour = hourStart(serverNow);
    // Example: serverNow 14:37 gives currentHour 14:00 and since 15:00 of the day before. A batch
    // at 15:59 that day falls in bucket 0, and one at 14:10 today is 83400 seconds in, so bucket
    // 23.
    const QDateTime since = currentHour.addSecs(-23 * 3600);
    const std::optional<Rows> dates =
        target.query(QStringLiteral("SELECT dtBatchDate FROM xdatInspBatch WHERE kcDevice = ? AND "
                                    "dtBatchDate >= ?"),
                     {device, since});
    const std::optional<Rows> means = target.query(
        QStringLiteral(
            "SELECT s.kcInspItem, s.Mean, b.dtBatchDate, i.strInspItemDesc "
            "FROM xdatInspBatchStat s INNER JOIN xdatInspBatch b ON s.kcInspBatch = "
            "b.kcInspBatch LEFT JOIN xlutInspItem i ON s.kcInspItem = i.kcInspItem "
            "WHERE b.kcDevice = ? AND b.dtBatchDate >= ? ORDER BY b.dtBatchDate, b.kcInspBatch"),
        {device, since});
    if (!dates || !means)
        return false;
    for (const QSqlRecord& row : *dates) {
        const qint64 seconds = since.secsTo(dateTimeFromDb(row.value(0)));
        // Rows outside the 24 buckets are skipped, such as a batch dated after the end of the
        // current hour.
        if (seconds >= 0 && seconds < 24 * 3600)
            ++detail.batchesPerHour[size_t(seconds / 3600)];
    }
    // Every item seen in the window is listed once, in the order it first appears, even when its
    // mean is NULL. With no item chosen, the first item met becomes the chosen one for all later
    // rows. If the chosen item has no non-null mean here, `averages` stays empty.
    for (const QSqlRecord& row : *means) {
        const qint64 item = row.value(0).toLongLong();
        if (std::none_of(detail.items.cbegin(), detail.items.cend(),
                         [item](const auto& known) { return known.first == item; }))
            detail.items.append({item, row.value(3).toString()});
        if (!chosen)
            chosen = item;
        if (item != *chosen || row.value(1).isNull())
            continue;
        if (!detail.averages)
            detail.averages = ItemAverages{item, row.value(3).toString(), {}, {}, {}};
        detail.averages->means.append({dateTimeFromDb(row.value(2)), row.value(1).toDouble()});
    }
    return true;
}

} // namespace

// Drops minutes, seconds and milliseconds but keeps the time spec, so 14:37:12 becomes 14:00:00 on
// the same clock.
QDateTime hourStart(const QDateTime& when) {
    return QDateTime(when.date(), QTime(when.time().hour(), 0), when.timeSpec());
}

RelayLookup readRelayDetail(Database& target, const FleetView& fleet, const StatusRowKey& key,
                            std::optional<qint64> item) {
    // Codes are compared through sameCode for both workstation and device.
    const auto relay =
        std::find_if(fleet.relays.cbegin(), fleet.relays.cend(), [&key](const FleetRelay& r) {
            return sameCode(r.workstation, key.workstation) && sameCode(r.device, key.deviceCode);
        });
    // An unknown key yields readFailed false and no detail, which the caller can tell apart from a
    // read error.
    if (relay == fleet.relays.cend())
        return {};
    RelayDetail detail;
    detail.relay = *relay;
    detail.serverNow = fleet.serverNow;
    // The || chain short-circuits, so a failing reader skips the readers after it. Any partial
    // detail is thrown away and only readFailed is returned.
    if (!readBatches(target, key.deviceCode, detail) || !readEvents(target, key, detail) ||
        !readCharts(target, key.deviceCode, fleet.serverNow, item, detail))
        return {true, std::nullopt};
    return {false, detail};
}

} // namespace tqc
