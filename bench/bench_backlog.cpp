// Draining a backlog: 2,000 new KC samples of 20 rods x 6 measures, relayed by the program's own
// scan, duplicate test, sample reading and save into an SQLite target, with the event box
// attached. `samples/s` is set against the save alone (the same save, called directly, in the
// same run): `relay/save` near 1 means the scan and the duplicate test cost little beside it.
// A second benchmark times a cycle that finds nothing new among 2,000 scanned samples, counted
// in saves (`idle/save`).

#include "RelayBenchSetup.h"

#include "platform/Clock.h"
#include "platform/LocalTimeZone.h"
#include "source/BatchDefaults.h"
#include "source/SampleReader.h"
#include "source/SourceScanner.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace tqc;

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int BacklogSamples = 2000;
constexpr int SaveOnlySamples = 100;

double secondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// The relay's scan and sample reading wired to the bench's source, target and save.
class BacklogRelay {
public:
    explicit BacklogRelay(int scanSamples)
        : m_defaults(setup.target, setup.settings, setup.defaults, setup.logs)
        , m_reader(context(), m_defaults,
                   {[this](const BatchRecord& record) { return setup.saver.SaveNewBatch(record); },
                    {},
                    {},
                    {}})
        , m_scanner(context(), m_reader, setup.events, ScanHooks{{}, {}, {}}) {
        setup.settings.collection.ScanSamples = qint16(scanSamples);
        setup.settings.collection.MaxAge = 32000; // minutes: the whole backlog is in reach
        setup.settings.mapping.MachineOption = 1;
        setup.defaults.DefaultMachine = QStringLiteral("M7");
        setup.type.ScanSamples = scanSamples;
        for (std::size_t i = 0; i < setup.mapping.size(); ++i)
            setup.settings.mapping.MapRows[i] = setup.mapping[i].mapping;
        if (setup.isReady())
            setup.addBacklog(BacklogSamples, systemClock().now().addSecs(-60));
    }

    RelayBenchSetup setup{Engine::Sqlite};

    // Scans until a scan relays nothing; returns the number of batches written.
    qint64 drain() {
        const qint64 before = batches();
        qint64 after = before;
        for (;;) {
            m_scanner.ScanSource();
            const qint64 now = batches();
            if (now == after)
                return now - before;
            after = now;
        }
    }

    void scan() { m_scanner.ScanSource(); }

    qint64 batches() {
        return setup.target.queryValue(QStringLiteral("SELECT COUNT(*) FROM xdatInspBatch"))
            .value_or(-1)
            .toLongLong();
    }

private:
    AcquisitionContext context() {
        return {setup.settings, setup.type,    setup.source, setup.target, setup.defaults,
                setup.mapping,  setup.handled, setup.logs,   systemClock()};
    }

    BatchDefaults m_defaults;
    SampleReader m_reader;
    SourceScanner m_scanner;
};

// The save alone: samples per second over SaveOnlySamples direct saves.
double saveOnlyRate(RelayBenchSetup& setup) {
    const SteadyClock::time_point start = SteadyClock::now();
    for (int i = 0; i < SaveOnlySamples; ++i)
        if (setup.relay() != SaveOutcome::Saved)
            return 0;
    return SaveOnlySamples / secondsSince(start);
}

void backlog(benchmark::State& state) {
    for (auto _ : state) {
        BacklogRelay relay(int(state.range(0)));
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
    BacklogRelay relay(BacklogSamples);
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
