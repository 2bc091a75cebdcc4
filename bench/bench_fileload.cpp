// Loading 1,000 SNUS files (ten weights each) in one call of the loader, against the floor:
// the same samples inserted straight from memory with prepared statements, one transaction per
// sample as the loader keeps them. The ratio shows what listing, the stability check, reading,
// parsing, converting and archiving the files add. Both run in every iteration on one SQLite
// source file, so the ratio compares them under the same load. With the source's default
// durability every commit waits for the disk, on both sides; the "nosync" run switches that
// off (PRAGMA synchronous = OFF) to show the program's own work. A third run drains the same
// files as the polling cycle does, a time-bounded slice per cycle.

#include "db/Database.h"
#include "db/SqlScript.h"
#include "fileload/DataFileLoader.h"
#include "log/DiagnosticLogs.h"
#include "log/EventBox.h"

#include "platform/LocalTimeZone.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace tqc;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Files = 1000;
constexpr int Weights = 10;

double secondsBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

QByteArray snusLine(int file) {
    QByteArray line = "M1,P1,bench," +
                      QDateTime(QDate(2024, 5, 1), QTime(0, 0))
                          .addSecs(file)
                          .toString("dd/MM/yyyy HH:mm:ss")
                          .toLatin1() +
                      "," + QByteArray::number(Weights);
    for (int w = 0; w < Weights; ++w)
        line += "," + QByteArray::number(0.7 + w / 1000.0);
    return line + ",20\r\n";
}

bool writeFiles(const QString& folder) {
    for (int f = 0; f < Files; ++f) {
        QFile file(
            QDir(folder).filePath(QStringLiteral("s%1.csv").arg(f, 4, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(snusLine(f)) < 0)
            return false;
    }
    return true;
}

bool clearFolder(const QString& folder) {
    QDir dir(folder);
    return dir.removeRecursively() && QDir().mkpath(folder);
}

// An empty archive and an active folder holding the files afresh, before each iteration.
bool refillFolders(const FileLoadSettings& settings) {
    return clearFolder(settings.ActiveFolder) && clearFolder(settings.ArchiveFolder) &&
           writeFiles(settings.ActiveFolder);
}

// The floor: what the loader stores, without files.
bool insertDirectly(Database& source) {
    for (int f = 0; f < Files; ++f) {
        if (!source.begin())
            return false;
        const auto key = source.insertReturningKey(
            "SampleData", {"Machine", "Product", "Comment", "DateTime", "BatchSize", "PackCount"},
            {"M1", "P1", "bench", QDateTime(QDate(2024, 5, 1), QTime(0, 0)).addSecs(f), Weights,
             20},
            "SampleID");
        if (!key)
            return false;
        Statement insert = source.prepare("INSERT INTO SampleIndv (SampleID, IndvID, Weight, "
                                          "PackCount) VALUES (?, ?, ?, ?)");
        for (int w = 0; w < Weights; ++w)
            if (!insert.exec({*key, w + 1, 0.7 + w / 1000.0, 20}))
                return false;
        if (!source.commit())
            return false;
    }
    return true;
}

// An empty SNUS source file in `dir`; false with the reason given to `state`.
bool openSource(Database& source, const QTemporaryDir& dir, bool syncedCommits,
                benchmark::State& state) {
    ConnectionParameters spec;
    spec.databaseName = dir.filePath("source.db");
    spec.createSqliteFile = true;
    QFile schema(QStringLiteral(TQC_SCHEMA_DIR "/source/snus.sql"));
    const bool ready = schema.open(QIODevice::ReadOnly) && source.open(spec) &&
                       runSqlScript(source, QString::fromUtf8(schema.readAll())) &&
                       (syncedCommits || source.exec("PRAGMA synchronous = OFF"));
    if (!ready)
        state.SkipWithError(qPrintable("source: " + source.firstErrorText()));
    return ready;
}

FileLoadSettings loadSettings(const QTemporaryDir& dir) {
    FileLoadSettings settings;
    settings.LayoutCode = "SNUS";
    settings.FileExtension = "csv";
    settings.ActiveFolder = dir.filePath("active");
    settings.ArchiveFolder = dir.filePath("archive");
    settings.PostLoadOption = 1;
    settings.StableSeconds = 0;
    return settings;
}

void loadAgainstFloor(benchmark::State& state, bool syncedCommits) {
    QTemporaryDir dir;
    Database source;
    if (!openSource(source, dir, syncedCommits, state))
        return;
    EventBox events;
    DiagnosticLogs logs;
    DataFileLoader loader(source, events, logs, systemClock());
    const FileLoadSettings settings = loadSettings(dir);

    double loadTotal = 0;
    double floorTotal = 0;
    for (auto _ : state) {
        if (!refillFolders(settings)) {
            state.SkipWithError("cannot write the files");
            return;
        }
        const Clock::time_point start = Clock::now();
        const LoadReport report = loader.loadAllFiles(settings, LoadWay::ByHand);
        const Clock::time_point loadEnd = Clock::now();
        const bool stored = insertDirectly(source);
        const Clock::time_point floorEnd = Clock::now();
        if (report.loaded != Files || !stored) {
            state.SkipWithError(qPrintable(events.text() + source.firstErrorText()));
            return;
        }
        loadTotal += secondsBetween(start, loadEnd);
        floorTotal += secondsBetween(loadEnd, floorEnd);
        state.SetIterationTime(secondsBetween(start, loadEnd));
    }
    const double n = double(state.iterations());
    state.counters["load_ms"] = loadTotal / n * 1000;
    state.counters["floor_ms"] = floorTotal / n * 1000;
    state.counters["load/floor"] = loadTotal / floorTotal;
}

// The polling cycle's load of the same 1,000 files, a slice per cycle: each slice stops once
// its time is spent, so the longest slice is the budget and one file at most, and each writes
// one event line however many files it took. Without the wait for the disk at each commit, so
// that the slices' own cost shows.
void drainInSlices(benchmark::State& state) {
    QTemporaryDir dir;
    Database source;
    if (!openSource(source, dir, false, state))
        return;
    EventBox events;
    DiagnosticLogs logs;
    DataFileLoader loader(source, events, logs, systemClock());
    FileLoadSettings settings = loadSettings(dir);
    settings.sliceMs = int(state.range(0));

    int slices = 0;
    double longest = 0;
    for (auto _ : state) {
        if (!refillFolders(settings)) {
            state.SkipWithError("cannot write the files");
            return;
        }
        const Clock::time_point start = Clock::now();
        int loaded = 0;
        while (loaded < Files) {
            const Clock::time_point sliceStart = Clock::now();
            const LoadReport report = loader.loadAllFiles(settings);
            longest = std::max(longest, secondsBetween(sliceStart, Clock::now()));
            ++slices;
            if (report.loaded + report.failed == 0) {
                state.SkipWithError(qPrintable(events.text() + source.firstErrorText()));
                return;
            }
            loaded += report.loaded;
        }
        state.SetIterationTime(secondsBetween(start, Clock::now()));
    }
    const double n = double(state.iterations());
    state.counters["slices"] = slices / n;
    state.counters["longest_slice_ms"] = longest * 1000;
    state.counters["event_lines"] =
        double(events.text().split("\r\n", Qt::SkipEmptyParts).size()) / n;
}

} // namespace

int main(int argc, char** argv) {
    readLocalTimeZoneOnce();          // as the program does
    QCoreApplication app(argc, argv); // Qt Sql loads its drivers as plugins
    benchmark::Initialize(&argc, argv);
    for (const bool synced : {true, false})
        benchmark::RegisterBenchmark(synced ? "load_1000_snus_files/sqlite"
                                            : "load_1000_snus_files/sqlite_nosync",
                                     loadAgainstFloor, synced)
            ->UseManualTime()
            ->Iterations(2)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("drain_1000_snus_files_in_slices/sqlite_nosync", drainInSlices)
        ->Arg(250)
        ->UseManualTime()
        ->Iterations(2)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
