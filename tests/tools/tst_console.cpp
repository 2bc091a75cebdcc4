/*
 * Tests the fleet console. It fills a target database with relay status rows, batches and startup
 * log events, then checks readFleet's order and problem flags, the HTML pages and SVG charts built
 * from its result, the metrics text, and HttpRequestReader's limits. Each database test builds a
 * FleetTarget with a whole-second now, calls fill(), and passes the same now to readFleet, so
 * silences and dates come out as exact seconds. readRelayDetail takes the FleetView, so readFleet
 * has to run before it.
 */
#include "ConsolePages.h"
#include "FleetModel.h"
#include "HttpRequestReader.h"
#include "MetricsText.h"
#include "RelayDetail.h"
#include "SvgCharts.h"
#include "TargetFixture.h"
#include "platform/ProgramIdentity.h"

#include <QtTest>

using namespace tqc;
using namespace Qt::StringLiterals;

namespace {

// A target holding four relays' status rows as the fleet console finds them in a plant: one
// working, one silent for minutes, one whose clock drifts and that answered a command with an
// error, one whose texts are markup and that has a password write pending, and one just
// started.
class FleetTarget {
public:
    // Every timestamp the helpers insert is an offset from now, and the tests pass the same now to
    // readFleet.
    explicit FleetTarget(const QDateTime& now)
        : m_now(now) {}

    // The && chain stops at the first failed insert and returns false; the caller then prints the
    // database's first error. The 5 given to setSystem comes back as the fleet's
    // driftToleranceSeconds. DEV1 gets three batches within the hour, the middle one with ExType
    // 1. DEV3's only batch is three hours old. The two events without a mode name DEV1 and DEV10
    // only inside their details.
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

    // dtServer is now plus writtenSecondsAgo, and dtLocal is dtServer plus drift, so drift 500
    // puts the relay's clock 500 s ahead. dtStartup defaults to one day before now. Every row gets
    // version 1.2.3 and kcBatchID 3.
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
    // The stat row finds its batch through MAX(kcInspBatch), so it must be inserted straight after
    // its own batch. A nonzero exType also stores a comment naming the exceeded Weight limit.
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
    // An empty mode writes a deletion record: level "Travenor QC (auto)", no mode, and the given
    // details. Any other mode writes a start or stop record with level "None" and no details. The
    // batch value is stored either way.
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

private:
    QDateTime m_now;
};

// Drops the milliseconds, so that values like now.addSecs(-5 * 60) compare exactly with dates read
// back, and second counts such as secondsSilent come out whole.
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

        // Relays with problems come first. Within each group the names seem to sort as strings,
        // which puts "<b>WS&4</b>" before "WS1". WS2 last wrote 400 s ago and DEV2 has no batch
        // after a day of running. WS3 answered with an error and drifts 500 s against a tolerance
        // of 5. The markup relay wrote 5 s ago, so it is not flagged even though its mode reads
        // Stopped.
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
        // Index 3 is WS1 in the expected order.
        const FleetRelay& working = fleet->relays[3];
        // WS1 wrote 10 s ago with 1 s of drift, which is within the tolerance of 5. Its
        // lastBatchDate is DEV1's newest batch, 5 minutes ago, and started is the default of one
        // day back.
        QCOMPARE(working.secondsSilent, 10);
        QCOMPARE(working.driftSeconds, 1);
        QCOMPARE(working.lastBatchId, 3);
        QCOMPARE(working.lastBatchDate, now.addSecs(-5 * 60));
        QCOMPARE(working.started, now.addDays(-1));
        // Index 2 is the markup relay; the value after the password key in its recent text is
        // replaced by "(hidden)".
        QCOMPARE(fleet->relays[2].recent, "[Connections]{dbTargetPassword}(hidden)");

        // All three DEV1 batches, including the excluded one, fall within the last hour, and
        // DEV3's three-hour-old batch does not. Each deletion event counts for the device its
        // details name, so DEV1 and DEV10 get one each.
        QCOMPARE(fleet->devices.value("DEV1").batchesLastHour, 3);
        QCOMPARE(fleet->devices.value("DEV1").validationDeletions, 1);
        QCOMPARE(fleet->devices.value("DEV10").validationDeletions, 1);
        QCOMPARE(fleet->devices.value("DEV3").batchesLastHour, 0);

        // Every database text escaped, the secret nowhere.
        const QString page = fleetPage(*fleet, false);
        // Checks that <, >, & and the double quote from database texts are all escaped as HTML
        // entities.
        QVERIFY(page.contains("&lt;b&gt;WS&amp;4&lt;/b&gt;"));
        QVERIFY(page.contains("DEV&quot;4") && page.contains("Stopped &lt;i&gt;"));
        QVERIFY(!page.contains("<b>WS") && !page.contains("<i>"));
        QVERIFY(!page.contains("s3cret"));
        // A relay's problems appear as lower-case words joined by a comma.
        QVERIFY(page.contains("not reporting, no recent batch"));
    }

    void metricsFollowTheFleet() {
        const QDateTime now = wholeSecond(QDateTime::currentDateTime());
        FleetTarget fleetTarget(now);
        QVERIFY2(fleetTarget.fill(), qPrintable(fleetTarget.target.db().firstErrorText()));
        const std::optional<FleetView> fleet =
            readFleet(fleetTarget.target.db(), now, FleetThresholds{});
        // Label values keep <, & and markup unescaped; only the double quote gets a backslash, as
        // the Prometheus text format asks. The markup relay reports up 1 because it wrote 5 s ago.
        const QString text = metricsText(fleet, true);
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

        // With no fleet, meaning the database could not be read, the text holds only the
        // database_up gauge at 0 with its HELP and TYPE lines.
        QCOMPARE(metricsText(std::nullopt, false),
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
        // The empty last argument still yields Weight averages, while 999 at the end of the test
        // yields none.
        const RelayLookup lookup = readRelayDetail(db, *fleet, {"WS1", "DEV1"}, {});
        QVERIFY(!lookup.readFailed && lookup.detail);
        const RelayDetail& detail = *lookup.detail;
        // Batches come newest first: index 0 is 5 minutes old, and index 1 is the 20-minute-old
        // batch stored with ExType 1.
        QCOMPARE(detail.batches.size(), 3);
        QCOMPARE(detail.batches.first().date, now.addSecs(-5 * 60));
        QVERIFY(detail.batches[1].excluded);
        QCOMPARE(detail.deletions.size(), 1); // DEV10's deletion is not DEV1's
        // what holds the deletion's batch number, 77, as text.
        QCOMPARE(detail.deletions.first().what, "77");
        // Only the AutoStart event has a mode, so it is the only start or stop.
        QCOMPARE(detail.startsAndStops.size(), 1);
        // Whole hours: the batches of 50, 20 and 5 minutes ago fall in this hour or the last.
        int thisHour = 0;
        // The split depends on the wall clock. At 14:30 the batches fall at 13:40, 14:10 and
        // 14:25, so thisHour is 2 and bar 22 holds 1.
        for (const int minutes : {50, 20, 5})
            thisHour += now.addSecs(-60 * minutes) >= hourStart(now) ? 1 : 0;
        // Index 23 is the bar for the current hour and index 22 for the hour before.
        QCOMPARE(detail.batchesPerHour[23], thisHour);
        QCOMPARE(detail.batchesPerHour[22], 3 - thisHour);
        QCOMPARE(std::accumulate(detail.batchesPerHour.cbegin(), detail.batchesPerHour.cend(), 0),
                 3);
        QVERIFY(detail.averages);
        QCOMPARE(detail.averages->description, "Weight");
        QCOMPARE(detail.averages->means.size(), 3);
        // The central database holds no limits: none are drawn, and the page says why.
        QVERIFY(!detail.averages->high && !detail.averages->low);
        QCOMPARE(itemAveragesChart(*detail.averages).count("class=\"limit\""), 0);
        QVERIFY(relayPage(detail, false).contains("the central database holds none"));
        // A copy with made-up limits, so that the chart's limit drawing runs.
        ItemAverages limited = *detail.averages;
        limited.high = 0.95;
        limited.low = 0.85;
        const QString chart = itemAveragesChart(limited);
        QCOMPARE(chart.count("class=\"limit\""), 2);
        // The means are 0.91, 1.02 and 0.93. Only 1.02 lies above 0.95, and none lies below 0.85.
        QCOMPARE(chart.count("class=\"point outside\""), 1); // 1.02 over AvgH
        QCOMPARE(chart.count("<title>"), 3);                 // one per point

        QCOMPARE(relayPage(detail, false).count("Read-only console"), 1);
        // With commands on, the page gets a form posting to /command that carries the device as a
        // hidden field.
        const QString withCommands = relayPage(detail, true);
        QVERIFY(withCommands.contains("id=\"command\" method=\"post\" action=\"/command\""));
        QVERIFY(withCommands.contains("type=\"hidden\" name=\"device\" value=\"DEV1\""));

        // A workstation missing from the fleet gives no detail at all.
        QVERIFY(!readRelayDetail(db, *fleet, {"WS9", "DEV1"}, {}).detail);
        QVERIFY(!readRelayDetail(db, *fleet, {"WS1", "DEV1"}, 999).detail->averages);
    }

    void codesCompareWithoutCaseAndAStopIsNoDeath() {
        const QDateTime now = wholeSecond(QDateTime::currentDateTime());
        FleetTarget fleetTarget(now);
        QVERIFY(fleetTarget.fill());
        Database& db = fleetTarget.target.db();
        // WS7 reports device "dev7", whose batches are saved as "DEV7"; WS8 was closed in order
        // a quarter of an hour ago (its stop write zeroes kcBatchID).
        QVERIFY(fleetTarget.status("WS7", "dev7", "Running", "Last Batch ID: 0", -5, 0) &&
                fleetTarget.batch("DEV7", -10 * 60, 0, 0.9));
        // WS8's status row has an empty mode and the recent text "Application Shutdown", written
        // 900 s ago. Its DEV8 batch is two hours old.
        QVERIFY(fleetTarget.batch("DEV8", -2 * 3600, 0, 0.9) &&
                fleetTarget.status("WS8", "DEV8", "", "Application Shutdown", -900, 0) &&
                db.exec("UPDATE xlogAppStatus SET kcBatchID = 0 WHERE strWorkstation = 'WS8'"));
        // With kcBatchID zeroed, the relay's lastBatchId is expected to equal this largest DEV8
        // batch number.
        const std::optional<QVariant> dev8Batch =
            db.queryValue("SELECT MAX(kcInspBatch) FROM xdatInspBatch WHERE kcDevice = 'DEV8'");
        QVERIFY(dev8Batch);

        const std::optional<FleetView> fleet = readFleet(db, now, FleetThresholds{});
        QVERIFY(fleet);
        // This dereferences the find result without a check, so it may only be called for a
        // workstation in the fleet.
        const auto relayOf = [&fleet](const QString& workstation) {
            return *std::find_if(fleet->relays.cbegin(), fleet->relays.cend(),
                                 [&](const FleetRelay& r) { return r.workstation == workstation; });
        };
        // DEV7's batch counts for dev7, so WS7 is not flagged for a missing batch, and its devices
        // entry keeps the status row's spelling.
        QCOMPARE(relayOf("WS7").problems, QList<FleetProblem>{});
        QCOMPARE(relayOf("WS7").lastBatchDate, now.addSecs(-10 * 60));
        QVERIFY(fleet->devices.contains("dev7") && !fleet->devices.contains("DEV7"));
        const FleetRelay stopped = relayOf("WS8");
        QVERIFY(stopped.stopped);
        // A stopped relay gets no problems, although it has been silent 900 s and its last batch
        // is two hours old.
        QCOMPARE(stopped.problems, QList<FleetProblem>{});
        QCOMPARE(stopped.lastBatchId, dev8Batch->toLongLong());

        // The 4 comes back as travenor_console_fleet_age_seconds.
        const QString text = metricsText(fleet, true, 4);
        for (const QString& line : {
                 QStringLiteral("travenor_device_batches_last_hour{device=\"dev7\"} 1"),
                 QStringLiteral("travenor_relay_up{workstation=\"WS8\",device=\"DEV8\"} 0"),
                 QStringLiteral("travenor_relay_stopped{workstation=\"WS8\",device=\"DEV8\"} 1"),
                 QStringLiteral("travenor_relay_stopped{workstation=\"WS2\",device=\"DEV2\"} 0"),
                 QString(QStringLiteral("travenor_relay_last_batch_id{workstation=\"WS8\","
                                        "device=\"DEV8\"} ") +
                         dev8Batch->toString()),
                 QStringLiteral("travenor_console_fleet_age_seconds 4"),
             })
            QVERIFY2(text.split(u'\n').contains(line), qPrintable(line));
        QVERIFY(!text.contains("DEV7"));

        const QString table = fleetTable(*fleet);
        QVERIFY(table.contains(
            "<td class=\"stopped\">stopped</td><td><a href=\"/relay?workstation=WS8"));
        // The five relays from fill plus WS7 and WS8 make 7. Only WS2 and WS3 have problems.
        QVERIFY(table.contains("7 relays, 2 with problems, 1 stopped."));
        // The lower-case "ws7" still finds the relay and its DEV7 batch.
        const RelayLookup lookup = readRelayDetail(db, *fleet, {"ws7", "DEV7"}, {});
        QVERIFY(lookup.detail);
        QCOMPARE(lookup.detail->batches.size(), 1);
    }

    void batchesCountInWholeHours_data() {
        QTest::addColumn<int>("secondsBeforeNow");
        QTest::addColumn<int>("bar");
        // Now is 14:20:00; the last bar is 14:00 to now, the first 15:00 the day before.
        QTest::newRow("now") << 0 << 23;
        QTest::newRow("start of this hour") << 20 * 60 << 23;
        // 20 minutes plus one second before 14:20:00 is 13:59:59, which is in bar 22.
        QTest::newRow("end of the hour before") << 20 * 60 + 1 << 22;
        // 23 h 20 min before 14:20 is 15:00 the day before, the start of bar 0.
        QTest::newRow("start of the first hour") << 23 * 3600 + 20 * 60 << 0;
        // A bar of -1 means the batch falls in no bar.
        QTest::newRow("before the first hour") << 23 * 3600 + 20 * 60 + 1 << -1;
    }

    void batchesCountInWholeHours() {
        QFETCH(int, secondsBeforeNow);
        QFETCH(int, bar);
        // A fixed now makes the hour boundaries in the data rows exact.
        const QDateTime now(QDate(2026, 3, 10), QTime(14, 20));
        FleetTarget fleetTarget(now);
        QVERIFY(fleetTarget.fill());
        QVERIFY(fleetTarget.status("WS9", "DEV9", "Running", "Last Batch ID: 0", -5, 0) &&
                fleetTarget.batch("DEV9", -secondsBeforeNow, 0, 0.9));
        Database& db = fleetTarget.target.db();
        const std::optional<FleetView> fleet = readFleet(db, now, FleetThresholds{});
        QVERIFY(fleet);
        const RelayLookup lookup = readRelayDetail(db, *fleet, {"WS9", "DEV9"}, {});
        QVERIFY(lookup.detail);
        // All bars are zero except the expected one. fill's DEV1 batches belong to other devices,
        // so they do not show here.
        std::array<int, 24> expected{};
        if (bar >= 0)
            expected[size_t(bar)] = 1;
        QCOMPARE(lookup.detail->batchesPerHour, expected);

        // The chart has one rect per bar. The last bar's title covers 14:00 to 15:00, with "1
        // batch" in the singular, and the axis labels are whole hours, never now's ":20".
        const QString chart = batchesPerHourChart(expected, hourStart(now));
        QVERIFY(chart.contains(">Hour of the day (server clock)</text>"));
        QVERIFY(chart.contains(">Batches per hour</text>"));
        QVERIFY(chart.contains(
            "<title>14:00 to 15:00: %1</title>"_L1.arg(bar == 23 ? "1 batch" : "0 batches")));
        QVERIFY(chart.contains(">15:00</text>") && !chart.contains(":20<"));
        QCOMPARE(chart.count("<rect "), 24);
    }

    void pageTextsReadNaturally() {
        FleetView fleet;
        // A default FleetRelay has no problems, which gives the singular "1 relay, 0 with
        // problems".
        fleet.relays << FleetRelay{};
        fleet.relays.first().version = "0.1";
        QVERIFY(fleetTable(fleet).contains(">1 relay, 0 with problems"));
        // The two-part version "0.1" is shown as 0.1.0, while "1.2.3" stays as it is.
        QVERIFY(fleetTable(fleet).contains("<td>0.1.0</td>"));
        QCOMPARE(shownVersion("1.2.3"), "1.2.3");
        QVERIFY(fleetPage(fleet, false).contains("fleet console " + programVersionText()));
    }

    // Each row gives the bytes, the state they should leave, and the refusal status, which is 0
    // when nothing is refused. The refusals use the HTTP codes 413, 431, 414, 411 and 400.
    void requestsAreReadWithinLimits_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("refusal");
        using State = HttpRequestReader::State;
        const QByteArray get = "GET /healthz HTTP/1.1\r\nHost: localhost\r\n";
        QTest::newRow("whole") << get + "\r\n" << int(State::Complete) << 0;
        QTest::newRow("head not ended") << get << int(State::ReadingHead) << 0;
        QTest::newRow("form") << QByteArray(
                                     "POST /command HTTP/1.1\r\nContent-Length: 3\r\n\r\na=b")
                              << int(State::Complete) << 0;
        QTest::newRow("body not all there")
            << QByteArray("POST /command HTTP/1.1\r\nContent-Length: 9\r\n\r\na=b")
            << int(State::ReadingBody) << 0;
        QTest::newRow("body too large")
            << QByteArray("POST /command HTTP/1.1\r\nContent-Length: 400000000\r\n\r\n")
            << int(State::Refused) << 413;
        // The head has no blank line yet, but its 20000-byte header already exceeds the limit.
        QTest::newRow("head too large")
            << get + "X-Pad: " + QByteArray(20000, 'a') << int(State::Refused) << 431;
        // The request line has no line end at all, yet a 9000-character target is already refused
        // as too long.
        QTest::newRow("request line too long")
            << "GET /" + QByteArray(9000, 'a') << int(State::Refused) << 414;
        QTest::newRow("chunked")
            << QByteArray("POST /command HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n")
            << int(State::Refused) << 411;
        QTest::newRow("two lengths")
            << QByteArray("POST /c HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n")
            << int(State::Refused) << 400;
        QTest::newRow("negative length")
            << QByteArray("POST /c HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << int(State::Refused)
            << 400;
        // A line that starts with a space would continue the header before it, and is refused.
        QTest::newRow("folded header") << get + " folded\r\n\r\n" << int(State::Refused) << 400;
        QTest::newRow("not HTTP") << QByteArray("HELLO\r\n\r\n") << int(State::Refused) << 400;
    }

    void requestsAreReadWithinLimits() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, state);
        QFETCH(int, refusal);
        // Whether the bytes come at once or one by one.
        for (const qsizetype piece : {bytes.size(), qsizetype(1)}) {
            HttpRequestReader reader;
            for (qsizetype at = 0; at < bytes.size(); at += piece)
                reader.feed(bytes.mid(at, piece));
            QCOMPARE(int(reader.state()), state);
            QCOMPARE(reader.refusalStatus(), refusal);
        }
    }
};

QTEST_GUILESS_MAIN(TestConsole)
#include "tst_console.moc"
