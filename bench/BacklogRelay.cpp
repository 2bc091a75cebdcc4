/*
 * Wires a SampleReader and SourceScanner to a RelayBenchSetup so that both use one
 * AcquisitionContext built from the setup's members. The reader's save hook forwards each record
 * to the setup's BatchSaver and times the call into m_saveSeconds. drain calls ScanSource
 * repeatedly until the target's batch count stops changing.
 */
#include "BacklogRelay.h"

#include "platform/Clock.h"

#include <chrono>

namespace tqc {

BacklogRelay::BacklogRelay(Engine engine, int scanSamples)
    : setup(engine)
    , m_defaults(setup.target, setup.settings, setup.defaults, setup.logs)
    , m_reader(
          context(), m_defaults,
          {[this](const BatchRecord& record) {
               // The lambda captures this, so each timing lands in m_saveSeconds in save order.
               // The outcome is returned unchanged to the reader.
               const auto start = std::chrono::steady_clock::now();
               const SaveOutcome outcome = setup.saver.SaveNewBatch(record);
               m_saveSeconds.push_back(
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
               return outcome;
           },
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
}

qint64 BacklogRelay::drain() {
    const qint64 before = batches();
    qint64 after = before;
    for (;;) {
        m_scanner.ScanSource();
        const qint64 now = batches();
        // A scan that adds no batch ends the loop, and the growth since entry is returned. For
        // example, counts of 0, 1000, 2000 and 2000 return 2000.
        if (now == after)
            return now - before;
        after = now;
    }
}

qint64 BacklogRelay::batches() {
    // A failed count read becomes -1, so drain then stops at once with 0.
    return setup.target.queryValue(QStringLiteral("SELECT COUNT(*) FROM xdatInspBatch"))
        .value_or(-1)
        .toLongLong();
}

AcquisitionContext BacklogRelay::context() {
    return {setup.settings, setup.type,    setup.source, setup.target, setup.defaults,
            setup.mapping,  setup.handled, setup.logs,   systemClock()};
}

} // namespace tqc
