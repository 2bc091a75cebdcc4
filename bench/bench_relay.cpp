// The batch save against its floor, on each target engine. The relay stores a 20-row sample with
// 6 active mappings (run, header, 120 values, statistics, run count: one transaction); the floor
// stores the same rows straight from memory with prepared statements in one transaction. The
// save's own work (look-ups, reading the source, rounding, statistics, finding the run) is what
// the ratio shows. A second floor inserts the 120 value rows alone.
// All three run in every iteration, so the ratios compare them under the same load.

#include "RelayBenchSetup.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

using namespace tqc;

namespace {

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

void relayAgainstFloor(benchmark::State& state, Engine engine) {
    RelayBenchSetup setup(engine);
    if (!setup.isReady()) {
        state.SkipWithError(qPrintable(setup.error()));
        return;
    }
    double relayTotal = 0;
    double floorTotal = 0;
    double valuesTotal = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const bool relayed = setup.relay() == SaveOutcome::Saved;
        const Clock::time_point relayEnd = Clock::now();
        const bool stored = setup.insertDirectly(RelayBenchSetup::Floor::AllRows);
        const Clock::time_point floorEnd = Clock::now();
        const bool inserted = setup.insertDirectly(RelayBenchSetup::Floor::ValueRows);
        const Clock::time_point valuesEnd = Clock::now();
        if (!relayed || !stored || !inserted) {
            state.SkipWithError(qPrintable(setup.events.text() + setup.target.firstErrorText()));
            return;
        }
        relayTotal += secondsBetween(start, relayEnd);
        floorTotal += secondsBetween(relayEnd, floorEnd);
        valuesTotal += secondsBetween(floorEnd, valuesEnd);
        state.SetIterationTime(secondsBetween(start, relayEnd));
    }
    const double n = double(state.iterations());
    state.counters["relay_ms"] = relayTotal / n * 1000;
    state.counters["floor_ms"] = floorTotal / n * 1000;
    state.counters["relay/floor"] = relayTotal / floorTotal;
    state.counters["values_ms"] = valuesTotal / n * 1000;
    state.counters["relay/values"] = relayTotal / valuesTotal;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // Qt Sql loads its drivers as plugins
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("relay_20x6/sqlite", relayAgainstFloor, Engine::Sqlite)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    if (RelayBenchSetup::postgresConfigured())
        benchmark::RegisterBenchmark("relay_20x6/postgresql", relayAgainstFloor, Engine::Postgres)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    else
        std::printf("relay_20x6/postgresql skipped: TQC_PG_HOST is not set (TQC_PG_HOST, "
                    "TQC_PG_PORT, TQC_PG_USER name the server)\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
