/*
 * Builds the fleet view from the central database. It reads the clock tolerance, then one row per
 * relay status row with per-device batch figures from correlated subqueries, then the audit rows
 * of validation deletions. Each status row becomes a FleetRelay whose ages are measured against
 * the server's clock, and its problems are judged by the thresholds. Device figures are grouped by
 * code without case, under the first spelling met. Relays are sorted with problems first. Any
 * failed query makes the whole read return nothing.
 */
#include "FleetModel.h"

#include "StatusAdmin.h"
#include "control/AppStatus.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace tqc {

namespace {

// The isNull test keeps a NULL column from reading as a number, so it gives nothing rather than a
// key or age of 0.
std::optional<qint64> optionalNumber(const QVariant& value) {
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return value.isNull() || !ok ? std::nullopt : std::optional<qint64>(number);
}

QList<FleetProblem> problemsOf(const FleetRelay& relay, const FleetView& fleet,
                               const FleetThresholds& thresholds) {
    QList<FleetProblem> problems;
    // With the defaults the limit is 30 × 3 = 90: a relay silent 91 s is not reporting and one
    // silent 90 s is not. An unknown silence counts as well. A stopped relay never counts, since
    // its last write was its shutdown.
    const qint64 silentLimit = thresholds.statusPeriodSeconds * thresholds.silentPeriods;
    if (!relay.stopped && (!relay.secondsSilent || *relay.secondsSilent > silentLimit))
        problems << FleetProblem::NotReporting;
    if (relay.mode.endsWith(QLatin1String("(Error)")))
        problems << FleetProblem::ErrorAnswer;
    // The absolute value counts drift either way: with a tolerance of 60, both -61 and 61 are
    // flagged.
    if (relay.driftSeconds && std::abs(*relay.driftSeconds) > fleet.driftToleranceSeconds)
        problems << FleetProblem::ClockDrift;
    // Only a relay in mode "Running" is judged on batches, and an unknown gap counts as too long.
    if (relay.mode == QLatin1String("Running") &&
        (!relay.secondsWithoutBatch || *relay.secondsWithoutBatch > thresholds.batchGapSeconds))
        problems << FleetProblem::NoRecentBatch;
    return problems;
}

// A relay started recently has not been without batches for long, whatever came before.
std::optional<qint64> secondsWithoutBatch(const FleetRelay& relay, const QDateTime& serverNow) {
    // Takes the later of the newest batch and the start. With a batch at 10:00, a start at 11:00
    // and now 11:30, the result is 1800 s, not 5400. With no valid batch date it falls back to the
    // start, and with neither it gives nothing.
    const QDateTime since = relay.lastBatchDate.isValid() && (!relay.started.isValid() ||
                                                              relay.lastBatchDate > relay.started)
                                ? relay.lastBatchDate
                                : relay.started;
    return since.isValid() ? std::optional<qint64>(since.secsTo(serverNow)) : std::nullopt;
}

// The spelling under which `code` is kept in `spellings` (folded code to the first spelling).
QString keptSpelling(QHash<QString, QString>& spellings, const QString& code) {
    // Inserts under the folded code with the spelling already stored, else with `code`, so the
    // first spelling wins: "AB1" then "ab1" both return "AB1".
    return *spellings.insert(code.toCaseFolded(), spellings.value(code.toCaseFolded(), code));
}

} // namespace

QString validationDeletionLevel() {
    return QStringLiteral("Travenor QC (auto)");
}

// The details read "Machine: M" "Product: P" "Device: D", four blanks and the failed limits.
QString deletedDevice(const QString& details) {
    // Takes the text after "Device: " up to the four blanks, or to the end when there are none.
    // For "… Device: D7    …" it gives "D7", and without the marker it gives an empty string.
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
    // Reached only for a value outside the listed enumerators.
    return {};
}

bool sameCode(const QString& a, const QString& b) {
    return a.toCaseFolded() == b.toCaseFolded();
}

std::optional<FleetView> readFleet(Database& target, const QDateTime& serverNow,
                                   const FleetThresholds& thresholds) {
    FleetView fleet;
    fleet.serverNow = serverNow;
    const std::optional<QVariant> tolerance =
        target.queryValue(QStringLiteral("SELECT intSyncTol FROM xcftSystem"));
    // A failed read of the tolerance fails the whole read. A value below 1 falls back to the
    // threshold: an intSyncTol of 0 gives 60 with the defaults.
    if (!tolerance)
        return std::nullopt;
    const qint64 syncTolerance = tolerance->toLongLong();
    fleet.driftToleranceSeconds =
        syncTolerance >= 1 ? syncTolerance : thresholds.driftToleranceSeconds;

    // Each subquery is a seek on the device and date index of the batches.
    const Dialect& dialect = target.dialect();
    // The hour is cut at the server's now minus 3600 s, bound as a parameter. topPrefix and
    // limitSuffix put the dialect's one-row limit on either side of the inner SELECT.
    const std::optional<Rows> rows = target.query(
        QStringLiteral(
            "SELECT s.strWorkstation, s.strSoftwareCode, s.strVersion, s.strMode, s.strRecent, "
            "s.dtStartup, s.dtServer, s.dtLocal, s.kcBatchID, "
            "(SELECT MAX(b.dtBatchDate) FROM xdatInspBatch b "
            "WHERE b.kcDevice = s.strSoftwareCode) AS dtNewestBatch, "
            "(SELECT COUNT(*) FROM xdatInspBatch b WHERE b.kcDevice = s.strSoftwareCode AND "
            "b.dtBatchDate >= ?) AS intBatchesLastHour, "
            "(SELECT ") +
            dialect.topPrefix(1) +
            QStringLiteral("b.kcInspBatch FROM xdatInspBatch b WHERE b.kcDevice = "
                           "s.strSoftwareCode ORDER BY b.dtBatchDate DESC, b.kcInspBatch DESC") +
            dialect.limitSuffix(1) + QStringLiteral(") AS kcNewestBatch FROM xlogAppStatus s"),
        {serverNow.addSecs(-3600)});
    // Deletions name their device only inside their details.
    const std::optional<Rows> deletions =
        target.query(QStringLiteral("SELECT strDetails FROM xlogStartup WHERE strLevel = ?"),
                     {validationDeletionLevel()});
    // Both queries have run before either is checked; one failing is enough to give nothing.
    if (!rows || !deletions)
        return std::nullopt;
    QHash<QString, QString> spellings;
    for (const QSqlRecord& row : *rows) {
        FleetRelay relay;
        relay.workstation = row.value(QStringLiteral("strWorkstation")).toString();
        // Status rows of one device that differ only in case share one spelling, and so one entry
        // in `devices`.
        relay.device =
            keptSpelling(spellings, row.value(QStringLiteral("strSoftwareCode")).toString());
        relay.version = row.value(QStringLiteral("strVersion")).toString();
        relay.mode = row.value(QStringLiteral("strMode")).toString();
        const QString recent = row.value(QStringLiteral("strRecent")).toString();
        relay.recent = shownRecent(recent);
        relay.stopped = recent == QLatin1String(ShutdownRecent);
        relay.started = dateTimeFromDb(row.value(QStringLiteral("dtStartup")));
        // A stopped relay shows the device's newest batch key rather than its own kcBatchID.
        relay.lastBatchId = optionalNumber(row.value(relay.stopped ? QStringLiteral("kcNewestBatch")
                                                                   : QStringLiteral("kcBatchID")));
        relay.lastBatchDate = dateTimeFromDb(row.value(QStringLiteral("dtNewestBatch")));
        // This reads lastBatchDate and started, so it must follow them.
        relay.secondsWithoutBatch = secondsWithoutBatch(relay, serverNow);
        const QDateTime server = dateTimeFromDb(row.value(QStringLiteral("dtServer")));
        relay.driftSeconds =
            secondsBetween(server, dateTimeFromDb(row.value(QStringLiteral("dtLocal"))));
        relay.secondsSilent = secondsBetween(server, serverNow);
        // problemsOf needs every field above and fleet.driftToleranceSeconds, which is set before
        // the loop.
        relay.problems = problemsOf(relay, fleet, thresholds);
        // Two relays of one device (on two workstations) count its batches once.
        fleet.devices[relay.device].batchesLastHour =
            row.value(QStringLiteral("intBatchesLastHour")).toLongLong();
        fleet.relays << relay;
    }
    for (const QSqlRecord& row : *deletions)
        if (const QString device = deletedDevice(row.value(0).toString()); !device.isEmpty())
            ++fleet.devices[keptSpelling(spellings, device)].validationDeletions;
    std::sort(fleet.relays.begin(), fleet.relays.end(),
              [](const FleetRelay& a, const FleetRelay& b) {
                  // false sorts before true, so relays with problems come first. Within each group
                  // they sort by workstation, then device, comparing with case.
                  return std::tuple(a.problems.isEmpty(), a.workstation, a.device) <
                         std::tuple(b.problems.isEmpty(), b.workstation, b.device);
              });
    return fleet;
}

} // namespace tqc
