#include "FleetModel.h"

#include "StatusAdmin.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace tqc {

namespace {

std::optional<qint64> optionalNumber(const QVariant& value) {
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return value.isNull() || !ok ? std::nullopt : std::optional<qint64>(number);
}

QList<FleetProblem> problemsOf(const FleetRelay& relay, const FleetView& fleet,
                               const FleetThresholds& thresholds) {
    QList<FleetProblem> problems;
    const qint64 silentLimit = thresholds.statusPeriodSeconds * thresholds.silentPeriods;
    if (!relay.secondsSilent || *relay.secondsSilent > silentLimit)
        problems << FleetProblem::NotReporting;
    if (relay.mode.endsWith(QLatin1String("(Error)")))
        problems << FleetProblem::ErrorAnswer;
    if (relay.driftSeconds && std::abs(*relay.driftSeconds) > fleet.driftToleranceSeconds)
        problems << FleetProblem::ClockDrift;
    // A relay started recently has not been without batches for long, whatever came before.
    const QDateTime since = relay.lastBatchDate.isValid() && (!relay.started.isValid() ||
                                                              relay.lastBatchDate > relay.started)
                                ? relay.lastBatchDate
                                : relay.started;
    if (relay.mode == QLatin1String("Running") &&
        (!since.isValid() || since.secsTo(fleet.serverNow) > thresholds.batchGapSeconds))
        problems << FleetProblem::NoRecentBatch;
    return problems;
}

bool readDeviceFigures(Database& target, FleetView& fleet, QHash<QString, QDateTime>& lastBatch) {
    const std::optional<Rows> newest = target.query(
        QStringLiteral("SELECT kcDevice, MAX(dtBatchDate) AS dtNewest FROM xdatInspBatch "
                       "GROUP BY kcDevice"));
    const std::optional<Rows> lastHour =
        target.query(QStringLiteral("SELECT kcDevice, COUNT(*) AS intBatches FROM xdatInspBatch "
                                    "WHERE dtBatchDate >= ? GROUP BY kcDevice"),
                     {fleet.serverNow.addSecs(-3600)});
    const std::optional<Rows> deletions =
        target.query(QStringLiteral("SELECT strDetails FROM xlogStartup WHERE strLevel = ?"),
                     {validationDeletionLevel()});
    if (!newest || !lastHour || !deletions)
        return false;
    for (const QSqlRecord& row : *newest)
        lastBatch.insert(row.value(0).toString(), dateTimeFromDb(row.value(1)));
    for (const QSqlRecord& row : *lastHour)
        fleet.devices[row.value(0).toString()].batchesLastHour = row.value(1).toLongLong();
    for (const QSqlRecord& row : *deletions)
        if (const QString device = deletedDevice(row.value(0).toString()); !device.isEmpty())
            ++fleet.devices[device].validationDeletions;
    return true;
}

} // namespace

QString validationDeletionLevel() {
    return QStringLiteral("Travenor QC (auto)");
}

// The details read "Machine: M" "Product: P" "Device: D", four blanks and the failed limits.
QString deletedDevice(const QString& details) {
    static const QString deviceMarker = QStringLiteral("Device: ");
    const qsizetype start = details.indexOf(deviceMarker);
    if (start < 0)
        return {};
    const qsizetype from = start + deviceMarker.size();
    const qsizetype end = details.indexOf(QLatin1String("    "), from);
    return details.mid(from, end < 0 ? -1 : end - from);
}

QString problemText(FleetProblem problem) {
    switch (problem) {
    case FleetProblem::NotReporting:
        return QStringLiteral("not reporting");
    case FleetProblem::ErrorAnswer:
        return QStringLiteral("error answer");
    case FleetProblem::ClockDrift:
        return QStringLiteral("clock drift");
    case FleetProblem::NoRecentBatch:
        return QStringLiteral("no recent batch");
    }
    return {};
}

std::optional<FleetView> readFleet(Database& target, const QDateTime& serverNow,
                                   const FleetThresholds& thresholds) {
    FleetView fleet;
    fleet.serverNow = serverNow;
    const std::optional<QVariant> tolerance =
        target.queryValue(QStringLiteral("SELECT intSyncTol FROM xcftSystem"));
    if (!tolerance)
        return std::nullopt;
    const qint64 syncTolerance = tolerance->toLongLong();
    fleet.driftToleranceSeconds =
        syncTolerance >= 1 ? syncTolerance : thresholds.driftToleranceSeconds;

    const std::optional<Rows> rows = target.query(QStringLiteral(
        "SELECT strWorkstation, strSoftwareCode, strVersion, strMode, strRecent, dtStartup, "
        "dtServer, dtLocal, kcBatchID FROM xlogAppStatus"));
    QHash<QString, QDateTime> lastBatch;
    if (!rows || !readDeviceFigures(target, fleet, lastBatch))
        return std::nullopt;
    for (const QSqlRecord& row : *rows) {
        FleetRelay relay;
        relay.workstation = row.value(QStringLiteral("strWorkstation")).toString();
        relay.device = row.value(QStringLiteral("strSoftwareCode")).toString();
        relay.version = row.value(QStringLiteral("strVersion")).toString();
        relay.mode = row.value(QStringLiteral("strMode")).toString();
        relay.recent = shownRecent(row.value(QStringLiteral("strRecent")).toString());
        relay.started = dateTimeFromDb(row.value(QStringLiteral("dtStartup")));
        relay.lastBatchId = optionalNumber(row.value(QStringLiteral("kcBatchID")));
        relay.lastBatchDate = lastBatch.value(relay.device);
        const QDateTime server = dateTimeFromDb(row.value(QStringLiteral("dtServer")));
        relay.driftSeconds =
            secondsBetween(server, dateTimeFromDb(row.value(QStringLiteral("dtLocal"))));
        relay.secondsSilent = secondsBetween(server, serverNow);
        relay.problems = problemsOf(relay, fleet, thresholds);
        fleet.devices[relay.device]; // every reporting device has figures, zero or not
        fleet.relays << relay;
    }
    std::sort(fleet.relays.begin(), fleet.relays.end(),
              [](const FleetRelay& a, const FleetRelay& b) {
                  return std::tuple(a.problems.isEmpty(), a.workstation, a.device) <
                         std::tuple(b.problems.isEmpty(), b.workstation, b.device);
              });
    return fleet;
}

} // namespace tqc
