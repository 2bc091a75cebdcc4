// Draining a backlog: 2,000 new KC samples of 20 rods x 6 measures, relayed by the program's own
// scan, duplicate test, sample reading and save into an SQLite target, with the event box
// attached. `samples/s` is set against the save alone (the same save, called directly, in the
// same run): `relay/save` near 1 means the scan and the duplicate test cost little beside it.
// A second benchmark times a cycle that finds nothing new among 2,000 scanned samples, counted
// in saves (`idle/save`). A third drains 10,000 samples of one machine and one day, all into one
// run (50,000 in `one_run_50000`), and sets the saves of the last 1,000 against those of the
// first 1,000 (`last/first`): a save must cost about the same however large its run has grown. It
// then drains 1,000 samples of a new run into the same tables (`last/new_run`): what the tables'
// own growth costs shows there, apart from the run's size. It runs on PostgreSQL too when
// TQC_PG_HOST, TQC_PG_PORT and TQC_PG_USER name a server.

#include "BacklogRelay.h"

#include "platform/Clock.h"
#include "platform/LocalTimeZone.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <tuple>

using namespace tqc;

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int BacklogSamples = 2000;
constexpr int SaveOnlySamples = 100;
constexpr int OneRunSamples = 10000;
constexpr int LargeRunSamples = 50000; // one a second: 14 hours of one day
constexpr int RunEnds = 1000;          // the saves compared at each end of the run

double secondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// The save alone: samples per second over SaveOnlySamples direct saves.
double saveOnlyRate(RelayBenchSetup& setup) {
    const SteadyClock::time_point start = SteadyClock::now();
    for (int i = 0; i < SaveOnlySamples; ++i)
        if (setup.relay() != SaveOutcome::Saved)
            return 0;
    return SaveOnlySamples / secondsSince(start);
}

// A backlog relay on SQLite holding BacklogSamples new samples, the newest a minute old.
class Backlog : public BacklogRelay {
public:
    explicit Backlog(int scanSamples)
        : BacklogRelay(Engine::Sqlite, scanSamples) {
        if (setup.isReady())
            setup.addBacklog(BacklogSamples, systemClock().now().addSecs(-60));
    }
};

void backlog(benchmark::State& state) {
    for (auto _ : state) {
        Backlog relay(int(state.range(0)));
        if (!relay.setup.isReady()) {
            state.SkipWithError(qPrintable(relay.setup.error()));
            return;
        }
        const double saveRate = saveOnlyRate(relay.setup);
        const SteadyClock::time_point start = SteadyClock::now();
        const qint64 relayed = relay.drain();
        const double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        if (relayed != BacklogSamples) {
            state.SkipWithError("the backlog was not relayed in full");
            return;
        }
        state.counters["samples/s"] = double(relayed) / seconds;
        state.counters["save_only/s"] = saveRate;
        state.counters["relay/save"] = double(relayed) / seconds / saveRate;
    }
}

void idleCycle(benchmark::State& state) {
    Backlog relay(BacklogSamples);
    if (!relay.setup.isReady()) {
        state.SkipWithError(qPrintable(relay.setup.error()));
        return;
    }
    const double saveSeconds = 1 / saveOnlyRate(relay.setup);
    if (relay.drain() != BacklogSamples) {
        state.SkipWithError("the backlog was not relayed in full");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const SteadyClock::time_point start = SteadyClock::now();
        relay.scan();
        const double seconds = secondsSince(start);
        total += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["save_ms"] = saveSeconds * 1000;
    state.counters["idle/save"] = total / double(state.iterations()) / saveSeconds;
}

double meanOf(std::vector<double>::const_iterator first, std::vector<double>::const_iterator last) {
    double sum = 0;
    for (auto it = first; it != last; ++it)
        sum += *it;
    return sum / double(last - first);
}

// `samples` samples of machine M7 on yesterday, `spacing` seconds apart (all within the day),
// drained as after an outage (the catch-up, 1,000 a scan): every save goes into the same run.
void oneRun(benchmark::State& state, Engine engine, int samples, int spacing) {
    for (auto _ : state) {
        BacklogRelay relay(engine, 5);
        const QDateTime lastOfDay(systemClock().now().date().addDays(-1), QTime(23, 59));
        if (!relay.setup.isReady() || !relay.setup.addBacklog(samples, lastOfDay, spacing)) {
            state.SkipWithError(qPrintable(relay.setup.error()));
            return;
        }
        const SteadyClock::time_point start = SteadyClock::now();
        const qint64 relayed = relay.drain();
        state.SetIterationTime(secondsSince(start));
        const std::vector<double>& saves = relay.saveSeconds();
        if (relayed != samples || saves.size() != std::size_t(samples)) {
            state.SkipWithError("the samples were not relayed in full");
            return;
        }
        const double first = meanOf(saves.cbegin(), saves.cbegin() + RunEnds);
        const double last = meanOf(saves.cend() - RunEnds, saves.cend());
        // Today's samples, a second apart, open a new run beside the one of 10,000.
        if (!relay.setup.addBacklog(RunEnds, systemClock().now().addSecs(-60), 1) ||
            relay.drain() != RunEnds) {
            state.SkipWithError("the new run's samples were not relayed in full");
            return;
        }
        const double newRun = meanOf(saves.cend() - RunEnds, saves.cend());
        state.counters["first1000_ms"] = first * 1000;
        state.counters["last1000_ms"] = last * 1000;
        state.counters["last/first"] = last / first;
        state.counters["new_run1000_ms"] = newRun * 1000;
        state.counters["last/new_run"] = last / newRun;
        state.counters["runs"] =
            relay.setup.target.queryValue(QStringLiteral("SELECT COUNT(*) FROM xdatMachineRun"))
                .value_or(-1)
                .toDouble();
    }
}

} // namespace

int main(int argc, char** argv) {
    readLocalTimeZoneOnce();          // as the program does
    QCoreApplication app(argc, argv); // Qt Sql loads its drivers as plugins
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("backlog_2000/sqlite", backlog)
        ->Arg(BacklogSamples)
        ->Arg(5)
        ->ArgName("ScanSamples")
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("idle_cycle_2000/sqlite", idleCycle)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    for (const auto& [name, samples, spacing] :
         {std::tuple{"one_run_10000", OneRunSamples, 8}, {"one_run_50000", LargeRunSamples, 1}}) {
        benchmark::RegisterBenchmark((std::string(name) + "/sqlite").c_str(), oneRun,
                                     Engine::Sqlite, samples, spacing)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
        if (RelayBenchSetup::postgresConfigured())
            benchmark::RegisterBenchmark((std::string(name) + "/postgresql").c_str(), oneRun,
                                         Engine::Postgres, samples, spacing)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
