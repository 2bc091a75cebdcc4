// Memory over a long run: 20,000 KC samples of 20 rods x 6 measures relayed at full speed, one new
// sample a scan as on a line (the source gains a sample, the relay scans and saves it), through
// the program's own scan, duplicate test, sample reading and save into an SQLite target, with the
// event box attached, the diagnostic logs on and the batch history read after every scan. The
// resident set size is read at the start, after every 5,000 samples and at the end; `last10000_kb`
// is what the last 10,000 samples added (target: under 1 MB, a plateau). Like every figure here it
// means something only in a build without sanitizers.

#include "BacklogRelay.h"

#include "history/BatchHistory.h"
#include "platform/Clock.h"
#include "platform/LocalTimeZone.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <unistd.h>

using namespace tqc;

namespace {

constexpr int SoakSamples = 20000;
constexpr int ReportEvery = 5000;

// The resident set size in KiB, from the kernel's account of this process.
double residentKiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1024 : -1;
}

void soak(benchmark::State& state) {
    for (auto _ : state) {
        BacklogRelay relay(Engine::Sqlite, 10);
        if (!relay.setup.isReady()) {
            state.SkipWithError(qPrintable(relay.setup.error()));
            return;
        }
        relay.setup.logs.setEnabled(true);
        BatchHistory history(relay.setup.target, relay.setup.settings, relay.setup.logs,
                             systemClock());
        // Ten seconds apart, the newest a minute old when the last is added.
        const QDateTime first = systemClock().now().addSecs(-60 - 10LL * SoakSamples);
        const double start = residentKiB();
        std::printf("start: RSS %.1f MB\n", start / 1024);
        state.counters["rss_start_mb"] = start / 1024;
        double atHalf = start;
        for (int sample = 1; sample <= SoakSamples; ++sample) {
            if (!relay.setup.addBacklog(1, first.addSecs(10LL * sample))) {
                state.SkipWithError(qPrintable(relay.setup.error()));
                return;
            }
            relay.scan();
            history.UpdateHistory();
            if (sample % ReportEvery != 0)
                continue;
            const double now = residentKiB();
            std::printf("after %5d samples: RSS %.1f MB\n", sample, now / 1024);
            std::fflush(stdout); // shown as the run goes on, also into a file
            state.counters["rss_" + std::to_string(sample) + "_mb"] = now / 1024;
            if (sample == SoakSamples - 10000)
                atHalf = now;
            if (sample == SoakSamples)
                state.counters["last10000_kb"] = now - atHalf;
        }
        if (relay.batches() != SoakSamples) {
            state.SkipWithError("not every sample was relayed");
            return;
        }
        state.counters["rss_end_mb"] = residentKiB() / 1024;
    }
}

} // namespace

int main(int argc, char** argv) {
    readLocalTimeZoneOnce();          // as the program does
    QCoreApplication app(argc, argv); // Qt Sql loads its drivers as plugins
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("soak_20000/sqlite", soak)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
