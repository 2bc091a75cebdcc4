// The fleet console's reads at plant scale: 1,000 relays in the status table and 1,000,000
// batches (1,000 a device, one an hour), on SQLite and, when TQC_PG_HOST, TQC_PG_PORT and
// TQC_PG_USER name a server, on PostgreSQL. Each case is the whole work behind one answer: the
// fleet read and the fleet page, the fleet read and one relay's page, the fleet read and
// /metrics (the console serves the page and /metrics from its newest background read, so this
// is the most either can wait for). Prints the plan of each kind of statement, to show which
// index it reads through.

#include "CentralDatabase.h"
#include "ConsolePages.h"
#include "FleetModel.h"
#include "MetricsText.h"
#include "RelayDetail.h"
#include "db/Database.h"
#include "db/SqlScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace tqc;

namespace {

// Together these give 1,000,000 batch rows. answer requires the fleet read to return exactly
// Relays relays.
constexpr int Relays = 1000;
constexpr int BatchesPerDevice = 1000;

QString schema(const QString& relativePath) {
    QFile file(QDir(QStringLiteral(TQC_SCHEMA_DIR)).filePath(relativePath));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A central database filled once per engine for every case.
class FilledTarget {
public:
    explicit FilledTarget(Engine engine)
        : m_engine(engine)
        , m_now(QDateTime::currentDateTime()) {
        // Milliseconds are dropped so that the second-precision literal written by fill matches
        // the value that now() later passes to the reads.
        m_now = m_now.addMSecs(-m_now.time().msec());
        QElapsedTimer filling;
        filling.start();
        // On failure m_ready stays false, m_error holds the cause, and no plans are printed.
        if (!create() || !fill())
            return;
        std::printf("%s: filled in %.1f s\n", engineName(), double(filling.elapsed()) / 1000);
        showPlans();
        m_ready = true;
    }

    // The drop connects to the server's postgres database and runs only when create recorded a
    // name.
    ~FilledTarget() {
        db.close();
        if (m_pgDatabase.isEmpty())
            return;
        Database server;
        if (server.open(postgresSpec(QStringLiteral("postgres"))))
            server.exec(
                QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_pgDatabase));
    }

    bool isReady() const { return m_ready; }
    const QString& error() const { return m_error; }
    const QDateTime& now() const { return m_now; }
    const char* engineName() const { return m_engine == Engine::Sqlite ? "sqlite" : "postgresql"; }

    Database db;

private:
    // No check of TQC_PG_HOST happens here. main registers the PostgreSQL cases only when it is
    // set.
    static ConnectionParameters postgresSpec(const QString& database) {
        ConnectionParameters spec;
        spec.driver = QStringLiteral("QPSQL");
        spec.engine = Engine::Postgres;
        spec.host = qEnvironmentVariable("TQC_PG_HOST");
        spec.port = qEnvironmentVariableIntValue("TQC_PG_PORT");
        spec.user = qEnvironmentVariable("TQC_PG_USER");
        spec.databaseName = database;
        return spec;
    }

    // Each caller returns right after a failure, so the text kept is the error that stopped the
    // fill.
    bool fail(const QString& what, const Database& from) {
        m_error = what + QStringLiteral(": ") + from.firstErrorText();
        return false;
    }

    bool create() {
        if (m_engine == Engine::Sqlite) {
            ConnectionParameters spec;
            spec.databaseName = m_dir.filePath(QStringLiteral("target.db"));
            spec.createSqliteFile = true;
            return (db.open(spec) &&
                    runSqlScript(db, schema(QStringLiteral("target/sqlite.sql")))) ||
                   fail(QStringLiteral("SQLite target"), db);
        }
        const QString name =
            QStringLiteral("tqc_console_bench_%1").arg(QCoreApplication::applicationPid());
        Database server;
        if (!server.open(postgresSpec(QStringLiteral("postgres"))) ||
            !server.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name)))
            return fail(QStringLiteral("PostgreSQL server"), server);
        m_pgDatabase = name;
        // On PostgreSQL, setUpConsoleSession runs on the new connection before the schema script.
        return (db.open(postgresSpec(name)) && setUpConsoleSession(db) &&
                runSqlScript(db, schema(QStringLiteral("target/postgresql.sql")))) ||
               fail(QStringLiteral("PostgreSQL target"), db);
    }

    // Every row in a handful of set-based statements inside one transaction: device D0001 to
    // D1000 on workstations WS0001 to WS1000, batch k of a device k hours (and the device's
    // number of seconds) before now, one statistics row for each batch of the last day, a start
    // of each workstation and a validation deletion of every tenth device.
    bool fill() {
        const bool sqlite = m_engine == Engine::Sqlite;
        const QString now =
            QStringLiteral("'%1'").arg(m_now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // Both forms yield i = 0..last inclusive. The SQLite recursion stops once i reaches last,
        // and generate_series includes both ends.
        const QString numbers = sqlite
                                    ? QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL "
                                                     "SELECT i + 1 FROM n WHERE i < %1) ")
                                    : QString();
        const QString from = sqlite ? QStringLiteral(" FROM n")
                                    : QStringLiteral(" FROM generate_series(0, %1) AS n(i)");
        // This builds a prefix plus four zero-padded digits. For i % 1000 + 1 = 500, SQLite takes
        // substr('000500', -4) = '0500', giving 'D0500'.
        const QString code = sqlite ? QStringLiteral("'%1' || substr('000' || (%2), -4)")
                                    : QStringLiteral("'%1' || lpad((%2)::text, 4, '0')");
        // The result is now minus h hours minus s seconds. For batch row i, h = i / 1000 and s = i
        // % 1000. Row 1499 is device D0500, dated 1 hour and 499 seconds before now.
        const QString hoursBefore =
            sqlite ? QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', %1, '-' || (%2) || ' hours', "
                                    "'-' || (%3) || ' seconds')")
                   : QStringLiteral("CAST(%1 AS timestamp) - (%2) * interval '1 hour' - (%3) * "
                                    "interval '1 second'");
        // SQLite counts in the WITH clause, PostgreSQL in the FROM clause.
        const auto series = [&](int last) {
            // SQLite puts the bound in the WITH clause and reads FROM n. PostgreSQL leaves the
            // prefix empty and puts the bound in generate_series.
            return sqlite ? std::pair{numbers.arg(last), from}
                          : std::pair{QString(), from.arg(last)};
        };
        const auto [batchNumbers, batchFrom] = series(Relays * BatchesPerDevice - 1);
        const auto [relayNumbers, relayFrom] = series(Relays - 1);
        const QString device = code.arg(QStringLiteral("D"), QStringLiteral("i % 1000 + 1"));
        // Statistics rows go to batches dated within 24 hours. Hours 0..23 qualify for every
        // device, since s < 1000 seconds, and hour 24 qualifies only for D0001 (s = 0), giving
        // 24,001 rows. Status rows start 48 hours back, with server and local times i % 20 seconds
        // back. The last statement keeps i = 0, 10, …, 990, giving 100 deletion entries.
        const QStringList statements{
            QStringLiteral("INSERT INTO xcftSystem (ynLogStartup, intSyncTol) VALUES (1, 60)"),
            QStringLiteral("INSERT INTO xlutInspItem (kcInspItem, strInspItemDesc, kcInspItemLib) "
                           "VALUES (1, 'Weight', 1)"),
            QStringLiteral(
                "INSERT INTO xdatInspBatch (dtBatchDate, kcMachine, kcProduct, kcDevice, "
                "intBatchSize, ExType) ") +
                batchNumbers +
                QStringLiteral("SELECT %1, 'M1', 'P1', %2, 20, 0")
                    .arg(hoursBefore.arg(now, QStringLiteral("i / 1000"),
                                         QStringLiteral("i % 1000")),
                         device) +
                batchFrom,
            QStringLiteral("INSERT INTO xdatInspBatchStat (kcInspBatch, kcInspItem, Mean) SELECT "
                           "kcInspBatch, 1, 0.7 FROM xdatInspBatch WHERE dtBatchDate >= %1")
                .arg(hoursBefore.arg(now, QStringLiteral("24"), QStringLiteral("0"))),
            QStringLiteral(
                "INSERT INTO xlogAppStatus (strWorkstation, strSoftwareCode, strVersion, "
                "dtStartup, dtServer, dtLocal, strMode, strRecent, kcBatchID) ") +
                relayNumbers +
                QStringLiteral("SELECT %1, %2, '0.1', %3, %4, %4, 'Running', 'Last Batch ID: 1', 1")
                    .arg(code.arg(QStringLiteral("WS"), QStringLiteral("i + 1")),
                         code.arg(QStringLiteral("D"), QStringLiteral("i + 1")),
                         hoursBefore.arg(now, QStringLiteral("48"), QStringLiteral("0")),
                         hoursBefore.arg(now, QStringLiteral("0"), QStringLiteral("i % 20"))) +
                relayFrom,
            QStringLiteral(
                "INSERT INTO xlogStartup (dtDateTime, strWorkstation, strLevel, strMode, "
                "strVersion) ") +
                relayNumbers +
                QStringLiteral("SELECT %1, %2, 'None', 'AutoStart', '0.1.0'")
                    .arg(hoursBefore.arg(now, QStringLiteral("48"), QStringLiteral("0")),
                         code.arg(QStringLiteral("WS"), QStringLiteral("i + 1"))) +
                relayFrom,
            QStringLiteral("INSERT INTO xlogStartup (dtDateTime, strWorkstation, strLevel, "
                           "kcInspBatch, strDetails) ") +
                relayNumbers +
                QStringLiteral("SELECT %1, %2, 'Travenor QC (auto)', i, 'Machine: M1Product: "
                               "P1Device: ' || %3 || '    Weight(Avg > 0.95)'")
                    .arg(hoursBefore.arg(now, QStringLiteral("3"), QStringLiteral("0")),
                         code.arg(QStringLiteral("WS"), QStringLiteral("i + 1")),
                         code.arg(QStringLiteral("D"), QStringLiteral("i + 1"))) +
                relayFrom + QStringLiteral(" WHERE i % 10 = 0"),
        };
        // The whole fill is one transaction. ANALYZE runs after the commit so the planner's
        // statistics cover the million rows before showPlans prints plans.
        if (!db.begin())
            return fail(QStringLiteral("begin"), db);
        for (const QString& statement : statements)
            if (!db.exec(statement))
                return fail(statement.left(60), db);
        // The "commit" label also covers a failed ANALYZE.
        return (db.commit() && db.exec(QStringLiteral("ANALYZE"))) ||
               fail(QStringLiteral("commit"), db);
    }

    // The printed statements follow the shapes of three reads. The first gets each relay's newest
    // batch and last-day count. The second gets one device's 50 newest batches. The third gets
    // that device's statistics over the last day.
    void showPlans() {
        const bool sqlite = m_engine == Engine::Sqlite;
        const QString explain =
            sqlite ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ");
        const QString day = QStringLiteral("'%1'").arg(
            m_now.addDays(-1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // PostgreSQL compares against an explicit timestamp. SQLite compares the stored text
        // against a literal in the same yyyy-MM-dd HH:mm:ss form.
        const QString cast = sqlite ? day : QStringLiteral("CAST(%1 AS timestamp)").arg(day);
        for (const QString& statement :
             {QStringLiteral("SELECT s.strWorkstation, (SELECT MAX(b.dtBatchDate) FROM "
                             "xdatInspBatch b WHERE b.kcDevice = s.strSoftwareCode), (SELECT "
                             "COUNT(*) FROM xdatInspBatch b WHERE b.kcDevice = s.strSoftwareCode "
                             "AND b.dtBatchDate >= %1) FROM xlogAppStatus s")
                  .arg(cast),
              QStringLiteral("SELECT kcInspBatch FROM xdatInspBatch WHERE kcDevice = 'D0500' "
                             "ORDER BY dtBatchDate DESC, kcInspBatch DESC LIMIT 50"),
              QStringLiteral("SELECT s.kcInspItem, s.Mean FROM xdatInspBatchStat s INNER JOIN "
                             "xdatInspBatch b ON s.kcInspBatch = b.kcInspBatch WHERE b.kcDevice = "
                             "'D0500' AND b.dtBatchDate >= %1")
                  .arg(cast)}) {
            // Only the last column of each plan row is printed. That is the detail column of
            // SQLite's EXPLAIN QUERY PLAN and the single column of PostgreSQL's EXPLAIN. A failed
            // plan query prints only the heading.
            std::printf("%s plan of %s\n", engineName(), qPrintable(statement.left(90)));
            if (const std::optional<Rows> plan = db.query(explain + statement))
                for (const QSqlRecord& row : *plan)
                    std::printf("    %s\n", qPrintable(row.value(row.count() - 1).toString()));
        }
    }

    Engine m_engine;
    QDateTime m_now;
    QTemporaryDir m_dir;
    QString m_pgDatabase;
    QString m_error;
    bool m_ready = false;
};

FilledTarget* target(Engine engine) {
    // The function-static map fills each engine's database once per process and shares it across
    // every case and repetition. Destruction at exit drops the PostgreSQL database.
    static std::map<Engine, std::unique_ptr<FilledTarget>> targets;
    auto& kept = targets[engine];
    if (!kept)
        kept = std::make_unique<FilledTarget>(engine);
    return kept.get();
}

enum class Answer { FleetPage, RelayPage, Metrics };

void answer(benchmark::State& state, Engine engine, Answer kind) {
    FilledTarget* filled = target(engine);
    if (!filled->isReady()) {
        state.SkipWithError(qPrintable(filled->error()));
        return;
    }
    qint64 bytes = 0;
    // What the page or /metrics costs from the console's kept reading: the text alone.
    double textMilliseconds = 0;
    // Each iteration times the full answer: the fleet read, the relay read for RelayPage, and the
    // text. text_ms separates out the text alone.
    for (auto _ : state) {
        const std::optional<FleetView> fleet =
            readFleet(filled->db, filled->now(), FleetThresholds{});
        if (!fleet || fleet->relays.size() != Relays) {
            state.SkipWithError("fleet read failed");
            return;
        }
        std::optional<RelayDetail> detail;
        if (kind == Answer::RelayPage) {
            // WS0500 and D0500 are the relay generated at i = 499. It has 1,000 batches, so its
            // detail must hold exactly RecentBatchCount of them.
            detail = readRelayDetail(filled->db, *fleet,
                                     {QStringLiteral("WS0500"), QStringLiteral("D0500")}, {})
                         .detail;
            if (!detail || detail->batches.size() != RecentBatchCount) {
                state.SkipWithError("relay read failed");
                return;
            }
        }
        QElapsedTimer writing;
        writing.start();
        const QString text = kind == Answer::FleetPage ? fleetPage(*fleet, false)
                             : kind == Answer::Metrics ? metricsText(fleet, true, 0)
                                                       : relayPage(*detail, false);
        // Nanoseconds are converted to milliseconds and summed. kAvgIterations then divides by the
        // iteration count, so five iterations of 2 ms are reported as 2.
        textMilliseconds += double(writing.nsecsElapsed()) / 1e6;
        // The size kept is from the last iteration. QString::size counts UTF-16 units, so page_kb
        // is characters divided by 1024.
        bytes = text.size();
    }
    state.counters["text_ms"] =
        benchmark::Counter(textMilliseconds, benchmark::Counter::kAvgIterations);
    state.counters["page_kb"] = double(bytes) / 1024;
}

void registerCases(Engine engine, const char* name) {
    // The init-capture copies the structured binding, because C++17 lambdas cannot capture
    // bindings directly. Each case runs 5 iterations in 3 repetitions and reports only the
    // aggregates.
    for (const auto& [kind, label] :
         {std::pair{Answer::FleetPage, "fleet_page"}, std::pair{Answer::RelayPage, "relay_page"},
          std::pair{Answer::Metrics, "metrics"}})
        benchmark::RegisterBenchmark(
            (std::string(label) + "/" + name).c_str(),
            [engine, kind = kind](benchmark::State& state) { answer(state, engine, kind); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char** argv) {
    // The application object must exist before any database opens, because Qt Sql loads its
    // drivers as plugins.
    QCoreApplication app(argc, argv);
    registerCases(Engine::Sqlite, "sqlite");
    if (qEnvironmentVariableIsEmpty("TQC_PG_HOST"))
        std::printf("postgresql skipped: TQC_PG_HOST is not set (TQC_PG_HOST, TQC_PG_PORT, "
                    "TQC_PG_USER name the server)\n");
    else
        registerCases(Engine::Postgres, "postgresql");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
