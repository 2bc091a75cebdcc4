#include "ConsolePages.h"
#include "FleetModel.h"
#include "MetricsText.h"
#include "RelayDetail.h"
#include "SvgCharts.h"
#include "TargetFixture.h"
#include "settings/Settings.h"

#include <QtTest>

using namespace tqc;

namespace {

// A target holding four relays' status rows as the fleet console finds them in a plant: one
// working, one silent for minutes, one whose clock drifts and that answered a command with an
// error, one whose texts are markup and that has a password write pending, and one just
// started.
class FleetTarget {
public:
    explicit FleetTarget(const QDateTime& now)
        : m_now(now) {}

    bool fill() {
        return target.isReady() && target.setSystem(true, 5) && target.addProductType(1, "Rod") &&
               target.addProduct("P1", 1) && target.addInspItemLib(10, "Weight") &&
               target.addInspItem(101, 10, 1, "0.00", "Weight") &&
               status("WS1", "DEV1", "Running", "Last Batch ID: 3", -10, 1) &&
               status("WS2", "DEV2", "Running", "Last Batch ID: 0", -400, 0) &&
               status("WS3", "DEV3", "Restart App (Error)", "Last Batch ID: 0", -20, 500) &&
               status("<b>WS&4</b>", "DEV\"4", "Stopped <i>",
                      "[Connections]{dbTargetPassword}(s3cret)", -5, 0) &&
               status("WS5", "DEV5", "Running", "Last Batch ID: 0", -5, 0, -600) &&
               batch("DEV1", -50 * 60, 0, 0.91) && batch("DEV1", -20 * 60, 1, 1.02) &&
               batch("DEV1", -5 * 60, 0, 0.93) && batch("DEV3", -3 * 3600, 0, 0.9) &&
               event("WS1", "AutoStart", {}, {}, -3600) &&
               event("WS1", {}, 77, "Machine: M1Product: P1Device: DEV1     Weight(Avg > 0.95)",
                     -30 * 60) &&
               event("WS1", {}, 78, "Machine: M1Product: P1Device: DEV10     Weight(Avg > 0.95)",
                     -29 * 60);
    }

    TargetFixture target;

private:
    bool status(const QString& workstation, const QString& device, const QString& mode,
                const QString& recent, int writtenSecondsAgo, int drift,
                int startedSecondsAgo = -86400) {
        const QDateTime server = m_now.addSecs(writtenSecondsAgo);
        return target.db().exec(
            QStringLiteral("INSERT INTO xlogAppStatus (strWorkstation, strSoftwareCode, "
                           "strVersion, dtStartup, dtServer, dtLocal, strMode, strRecent, "
                           "kcBatchID) VALUES (?, ?, '1.2.3', ?, ?, ?, ?, ?, 3)"),
            {workstation, device, m_now.addSecs(startedSecondsAgo), server, server.addSecs(drift),
             mode, recent});
    }
    bool batch(const QString& device, int secondsAgo, int exType, double mean) {
        Database& db = target.db();
        return db.exec(QStringLiteral("INSERT INTO xdatInspBatch (dtBatchDate, kcMachine, "
                                      "kcProduct, kcDevice, intBatchSize, ExType, strComments) "
                                      "VALUES (?, 'M1', 'P1', ?, 20, ?, ?)"),
                       {m_now.addSecs(secondsAgo), device, exType,
                        exType ? QStringLiteral(" Weight(Avg > 0.95)") : QString()}) &&
               db.exec(QStringLiteral("INSERT INTO xdatInspBatchStat (kcInspBatch, kcInspItem, "
                                      "Mean) VALUES ((SELECT MAX(kcInspBatch) FROM "
                                      "xdatInspBatch), 101, ?)"),
                       {mean});
    }
    bool event(const QString& workstation, const QString& mode, const QVariant& batch,
               const QString& details, int secondsAgo) {
        const bool deletion = mode.isEmpty();
        return target.db().exec(
            QStringLiteral("INSERT INTO xlogStartup (dtDateTime, strWorkstation, strLevel, "
                           "strMode, kcInspBatch, strDetails) VALUES (?, ?, ?, ?, ?, ?)"),
            {m_now.addSecs(secondsAgo), workstation,
             deletion ? QStringLiteral("Travenor QC (auto)") : QStringLiteral("None"),
             deletion ? QVariant() : QVariant(mode), batch,
             deletion ? QVariant(details) : QVariant()});
    }

    QDateTime m_now;
};

QDateTime wholeSecond(const QDateTime& when) {
    return when.addMSecs(-when.time().msec());
}

} // namespace

class TestConsole : public QObject {
    Q_OBJECT
private slots:
    void fleetShowsProblemsFirst() {
        const QDateTime now = wholeSecond(QDateTime::currentDateTime());
        FleetTarget fleetTarget(now);
        QVERIFY2(fleetTarget.fill(), qPrintable(fleetTarget.target.db().firstErrorText()));
        const std::optional<FleetView> fleet =
            readFleet(fleetTarget.target.db(), now, FleetThresholds{});
        QVERIFY(fleet);
        QCOMPARE(fleet->driftToleranceSeconds, 5);

        const QList<std::pair<QString, QList<FleetProblem>>> expected{
            {"WS2", {FleetProblem::NotReporting, FleetProblem::NoRecentBatch}},
            {"WS3", {FleetProblem::ErrorAnswer, FleetProblem::ClockDrift}},
            {"<b>WS&4</b>", {}},
            {"WS1", {}},
            {"WS5", {}}, // no batch yet, but started ten minutes ago
        };
        QCOMPARE(fleet->relays.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(fleet->relays[i].workstation, expected[i].first);
            QCOMPARE(fleet->relays[i].problems, expected[i].second);
        }
        const FleetRelay& working = fleet->relays[3];
        QCOMPARE(working.secondsSilent, 10);
        QCOMPARE(working.driftSeconds, 1);
        QCOMPARE(working.lastBatchId, 3);
        QCOMPARE(working.lastBatchDate, now.addSecs(-5 * 60));
        QCOMPARE(working.started, now.addDays(-1));
        QCOMPARE(fleet->relays[2].recent, "[Connections]{dbTargetPassword}(hidden)");

        QCOMPARE(fleet->devices.value("DEV1").batchesLastHour, 3);
        QCOMPARE(fleet->devices.value("DEV1").validationDeletions, 1);
        QCOMPARE(fleet->devices.value("DEV10").validationDeletions, 1);
        QCOMPARE(fleet->devices.value("DEV3").batchesLastHour, 0);

        // Every database text escaped, the secret nowhere.
        const QString page = fleetPage(*fleet, false);
        QVERIFY(page.contains("&lt;b&gt;WS&amp;4&lt;/b&gt;"));
        QVERIFY(page.contains("DEV&quot;4") && page.contains("Stopped &lt;i&gt;"));
        QVERIFY(!page.contains("<b>WS") && !page.contains("<i>"));
        QVERIFY(!page.contains("s3cret"));
        QVERIFY(page.contains("not reporting, no recent batch"));
    }

    void metricsFollowTheFleet() {
        const QDateTime now = wholeSecond(QDateTime::currentDateTime());
        FleetTarget fleetTarget(now);
        QVERIFY2(fleetTarget.fill(), qPrintable(fleetTarget.target.db().firstErrorText()));
        const QString text =
            metricsText(readFleet(fleetTarget.target.db(), now, FleetThresholds{}));
        for (const char* line : {
                 "travenor_console_database_up 1",
                 "travenor_relay_up{workstation=\"WS1\",device=\"DEV1\"} 1",
                 "travenor_relay_up{workstation=\"WS2\",device=\"DEV2\"} 0",
                 "travenor_relay_up{workstation=\"<b>WS&4</b>\",device=\"DEV\\\"4\"} 1",
                 "travenor_relay_seconds_since_status_write{workstation=\"WS2\",device=\"DEV2\"} "
                 "400",
                 "travenor_relay_clock_drift_seconds{workstation=\"WS3\",device=\"DEV3\"} 500",
                 "travenor_relay_last_batch_id{workstation=\"WS1\",device=\"DEV1\"} 3",
                 "travenor_relay_error_answer{workstation=\"WS3\",device=\"DEV3\"} 1",
                 "travenor_device_batches_last_hour{device=\"DEV1\"} 3",
                 "# TYPE travenor_device_validation_deletions_total counter",
                 "travenor_device_validation_deletions_total{device=\"DEV1\"} 1",
             })
            QVERIFY2(text.split(u'\n').contains(QLatin1String(line)), line);
        QVERIFY(!text.contains("s3cret"));

        QCOMPARE(metricsText(std::nullopt),
                 "# HELP travenor_console_database_up 1 when the console could read the central "
                 "database\n# TYPE travenor_console_database_up gauge\n"
                 "travenor_console_database_up 0\n");
    }

    void relayPageReadsBatchesEventsAndCharts() {
        const QDateTime now = wholeSecond(QDateTime::currentDateTime());
        FleetTarget fleetTarget(now);
        QVERIFY2(fleetTarget.fill(), qPrintable(fleetTarget.target.db().firstErrorText()));
        Database& db = fleetTarget.target.db();
        const std::optional<FleetView> fleet = readFleet(db, now, FleetThresholds{});
        QVERIFY(fleet);
        Settings limits;
        limits.mapping.MapRows[2].Item = "10";
        limits.mapping.MapRows[2].AvgH = "0.95";
        limits.mapping.MapRows[2].AvgL = "0.85";

        const RelayLookup lookup = readRelayDetail(db, *fleet, {"WS1", "DEV1"}, {}, limits);
        QVERIFY(!lookup.readFailed && lookup.detail);
        const RelayDetail& detail = *lookup.detail;
        QCOMPARE(detail.batches.size(), 3);
        QCOMPARE(detail.batches.first().date, now.addSecs(-5 * 60));
        QVERIFY(detail.batches[1].excluded);
        QCOMPARE(detail.deletions.size(), 1); // DEV10's deletion is not DEV1's
        QCOMPARE(detail.deletions.first().what, "77");
        QCOMPARE(detail.startsAndStops.size(), 1);
        QCOMPARE(detail.batchesPerHour[23], 3);
        QCOMPARE(std::accumulate(detail.batchesPerHour.cbegin(), detail.batchesPerHour.cend(), 0),
                 3);
        QVERIFY(detail.averages);
        QCOMPARE(detail.averages->description, "Weight");
        QCOMPARE(detail.averages->means.size(), 3);
        QCOMPARE(detail.averages->high, 0.95);
        QCOMPARE(detail.averages->low, 0.85);
        const QString chart = itemAveragesChart(*detail.averages);
        QCOMPARE(chart.count("class=\"limit\""), 2);
        QCOMPARE(chart.count("class=\"point outside\""), 1); // 1.02 over AvgH

        QCOMPARE(relayPage(detail, false).count("Read-only console"), 1);
        QVERIFY(relayPage(detail, true).contains("id=\"command\""));

        QVERIFY(!readRelayDetail(db, *fleet, {"WS9", "DEV1"}, {}, limits).detail);
        QVERIFY(!readRelayDetail(db, *fleet, {"WS1", "DEV1"}, 999, limits).detail->averages);
    }
};

QTEST_GUILESS_MAIN(TestConsole)
#include "tst_console.moc"
