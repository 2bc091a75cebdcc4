// The batch save against its floor, on each target engine and for samples of 20, 200 and 1,000
// rods with 6 active mappings (run, header, rods x 6 values, statistics, run count: one
// transaction). The floor stores the same rows straight from memory in one transaction in the
// engine's fastest form: prepared one-row inserts on SQLite, multi-row inserts on PostgreSQL. The
// save's own work (look-ups, reading the source, rounding, statistics, finding the run) is what
// the ratio shows, and the processor time of this thread in each shows how much of it is the
// program's own. A second floor inserts the value rows alone.
// All three run in every iteration, so the ratios compare them under the same load.
// `first_save_ms` is the first save on a fresh connection, which a relay pays at every start.

#include "RelayBenchSetup.h"
#include "platform/LocalTimeZone.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

using namespace tqc;

namespace {

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

// The processor time this thread has used: the program's own share of a save, without the
// server's.
double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void relayAgainstFloor(benchmark::State& state, Engine engine, int rods) {
    RelayBenchSetup setup(engine, rods);
    if (!setup.isReady()) {
        state.SkipWithError(qPrintable(setup.error()));
        return;
    }
    double relayTotal = 0;
    double floorTotal = 0;
    double valuesTotal = 0;
    double relayCpu = 0;
    double floorCpu = 0;
    double firstSave = -1; // the first save on the fresh connection: planned from nothing
    for (auto _ : state) {
        const double relayCpuStart = threadCpuSeconds();
        const Clock::time_point start = Clock::now();
        const bool relayed = setup.relay() == SaveOutcome::Saved;
        const Clock::time_point relayEnd = Clock::now();
        const double floorCpuStart = threadCpuSeconds();
        const bool stored = setup.insertDirectly(RelayBenchSetup::Floor::AllRows);
        const Clock::time_point floorEnd = Clock::now();
        relayCpu += floorCpuStart - relayCpuStart;
        floorCpu += threadCpuSeconds() - floorCpuStart;
        const bool inserted = setup.insertDirectly(RelayBenchSetup::Floor::ValueRows);
        const Clock::time_point valuesEnd = Clock::now();
        if (!relayed || !stored || !inserted) {
            state.SkipWithError(qPrintable(setup.events.text() + setup.target.firstErrorText()));
            return;
        }
        if (firstSave < 0)
            firstSave = secondsBetween(start, relayEnd);
        relayTotal += secondsBetween(start, relayEnd);
        floorTotal += secondsBetween(relayEnd, floorEnd);
        valuesTotal += secondsBetween(floorEnd, valuesEnd);
        state.SetIterationTime(secondsBetween(start, relayEnd));
    }
    const double n = double(state.iterations());
    state.counters["relay_ms"] = relayTotal / n * 1000;
    state.counters["first_save_ms"] = firstSave * 1000;
    state.counters["floor_ms"] = floorTotal / n * 1000;
    state.counters["relay/floor"] = relayTotal / floorTotal;
    state.counters["relay_cpu_ms"] = relayCpu / n * 1000;
    state.counters["floor_cpu_ms"] = floorCpu / n * 1000;
    state.counters["values_ms"] = valuesTotal / n * 1000;
    state.counters["relay/values"] = relayTotal / valuesTotal;
}

} // namespace

int main(int argc, char** argv) {
    readLocalTimeZoneOnce();          // as the program does
    QCoreApplication app(argc, argv); // Qt Sql loads its drivers as plugins
    benchmark::Initialize(&argc, argv);
    const bool postgres = RelayBenchSetup::postgresConfigured();
    if (!postgres)
        std::printf("relay/postgresql skipped: TQC_PG_HOST is not set (TQC_PG_HOST, "
                    "TQC_PG_PORT, TQC_PG_USER name the server)\n");
    for (const int rods : {20, 200, 1000}) {
        for (const auto& [engine, name] :
             {std::pair{Engine::Sqlite, "sqlite"}, std::pair{Engine::Postgres, "postgresql"}}) {
            if (engine == Engine::Postgres && !postgres)
                continue;
            // The name is copied at registration.
            const std::string title = "relay_" + std::to_string(rods) + "x6/" + name;
            benchmark::RegisterBenchmark(title.c_str(), relayAgainstFloor, engine, rods)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
