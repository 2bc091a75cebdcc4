// Reconciling 100,000 KC samples of two rods, one second apart, against their 100,000 batches
// with `tqc-admin reconcile`'s own code: the source read, the target reads and the verdicts, and
// with values compared (argument 1) each sample's rods read, mapped, rounded and set against the
// stored values and statistics. Target SQLite, and PostgreSQL when TQC_PG_HOST, TQC_PG_PORT and
// TQC_PG_USER name a server. `reconcile_s` is the reconciliation alone (target: under 60 s
// without values on both engines); the data is made beforehand by bulk statements.

#include "Reconciler.h"
#include "RelayBenchSetup.h"

#include "platform/Clock.h"
#include "platform/LocalTimeZone.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace tqc;

namespace {

constexpr int Samples = 100000;

// Sample i (1..Samples) has key i + 1 (key 1 is the setup's own, years earlier), two rods of the
// same weight and one batch with that weight stored, as the relay stores them.
QString sourceSamplesSql() {
    return QStringLiteral(
               "INSERT INTO SampleData (SampleNumber, Time, Machine) "
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "SELECT i + 1, datetime(?, '+' || i || ' seconds'), 'M7' FROM n")
        .arg(Samples);
}

QString sourceRodsSql() {
    return QStringLiteral(
               "INSERT INTO RodData (SampleNumber, Rod, Weight) "
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "SELECT i + 1, r, 0.7 + (i % 100) * 0.001 FROM n, (SELECT 1 AS r UNION ALL SELECT "
               "2)")
        .arg(Samples);
}

QString batchesSql(Engine engine) {
    if (engine == Engine::Sqlite)
        return QStringLiteral(
                   "INSERT INTO xdatInspBatch (dtBatchDate, kcMachine, kcProduct, kcDevice, "
                   "intSourceID, ExType) "
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                   "SELECT datetime(?, '+' || i || ' seconds'), 'M7', 'P1', 'BENCH', i + 1, 0 "
                   "FROM n")
            .arg(Samples);
    return QStringLiteral("INSERT INTO xdatInspBatch (dtBatchDate, kcMachine, kcProduct, kcDevice, "
                          "intSourceID, ExType) "
                          "SELECT CAST(? AS timestamp) + i * interval '1 second', 'M7', 'P1', "
                          "'BENCH', i + 1, 0 FROM generate_series(1, %1) AS i")
        .arg(Samples);
}

const QString StoredWeight = QStringLiteral("0.7 + ((intSourceID - 1) % 100) * 0.001");

QString valuesSql() {
    return QStringLiteral("INSERT INTO xdatInspBatchIndv (kcInspBatch, kcInspItem, InspCounter, "
                          "InspValue) SELECT kcInspBatch, 1, r, %1 FROM xdatInspBatch, "
                          "(SELECT 1 AS r UNION ALL SELECT 2) AS rods WHERE kcDevice = 'BENCH'")
        .arg(StoredWeight);
}

QString statisticsSql() {
    return QStringLiteral("INSERT INTO xdatInspBatchStat (kcInspBatch, kcInspItem, Minimum, "
                          "Maximum, Mean, SD, CoV, Rng, intSize) SELECT kcInspBatch, 1, w, w, w, "
                          "0, 0, 0, 2 FROM (SELECT kcInspBatch, %1 AS w FROM xdatInspBatch WHERE "
                          "kcDevice = 'BENCH') AS b")
        .arg(StoredWeight);
}

bool generate(RelayBenchSetup& setup, const QDateTime& base, QString& error) {
    const auto run = [&error](Database& db, const QString& sql, const QVariantList& values = {}) {
        if (db.exec(sql, values))
            return true;
        error = db.firstErrorText();
        return false;
    };
    return run(setup.source, sourceSamplesSql(), {base}) && run(setup.source, sourceRodsSql()) &&
           run(setup.target, batchesSql(setup.target.engine()), {base}) &&
           run(setup.target, valuesSql()) && run(setup.target, statisticsSql()) &&
           run(setup.target, QStringLiteral("ANALYZE"));
}

void reconcile100k(benchmark::State& state) {
    const Engine engine = state.range(0) == 0 ? Engine::Sqlite : Engine::Postgres;
    const bool values = state.range(1) != 0;
    if (engine == Engine::Postgres && !RelayBenchSetup::postgresConfigured()) {
        state.SkipWithError("TQC_PG_HOST is not set");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        RelayBenchSetup setup(engine, 1);
        const QDateTime now = systemClock().now();
        const QDateTime base = now.addSecs(-2 * 86400);
        QString error;
        if (!setup.isReady() || !generate(setup, base, error)) {
            state.SkipWithError(qPrintable(setup.error() + error));
            return;
        }
        Settings settings = setup.settings;
        settings.mapping.dbSourceType = QStringLiteral("KC");
        settings.mapping.MachineOption = 0;
        settings.mapping.MachineField = QStringLiteral("Machine");
        MapRow& weight = settings.mapping.MapRows[0];
        weight.Active = QStringLiteral("-1");
        weight.Field = QStringLiteral("Weight");
        weight.Item = QStringLiteral("1");
        state.ResumeTiming();

        // The setup's own connections: a read-only one reads no faster.
        const auto start = std::chrono::steady_clock::now();
        const auto reconciliation =
            reconcile(setup.source, setup.target, settings, {base, now, {}, values, {}}, error);
        state.counters["reconcile_s"] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!reconciliation) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        qsizetype once = 0;
        for (const SampleVerdict& verdict : reconciliation->samples)
            once += verdict.outcome == ReconcileOutcome::RelayedOnce && !verdict.valuesDiffer;
        state.counters["samples"] = double(reconciliation->samples.size());
        if (once != Samples) {
            state.SkipWithError("not every sample was found relayed once with its values");
            return;
        }
    }
}

} // namespace

BENCHMARK(reconcile100k)
    ->ArgNames({"postgres", "values"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    readLocalTimeZoneOnce(); // as the program does
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
