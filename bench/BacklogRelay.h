#pragma once

#include "RelayBenchSetup.h"

#include "source/BatchDefaults.h"
#include "source/SampleReader.h"
#include "source/SourceScanner.h"

#include <vector>

namespace tqc {

// The relay's scan and sample reading wired to a bench's source, target and save, for draining
// backlogs of KC samples as the program does. Each save's time is kept.
class BacklogRelay {
public:
    BacklogRelay(Engine engine, int scanSamples);

    RelayBenchSetup setup;

    // Scans until a scan relays nothing; returns the number of batches written.
    qint64 drain();
    void scan() { m_scanner.ScanSource(); }
    qint64 batches();
    // The seconds each save took, in the order of the saves.
    const std::vector<double>& saveSeconds() const { return m_saveSeconds; }

private:
    AcquisitionContext context();

    BatchDefaults m_defaults;
    SampleReader m_reader;
    SourceScanner m_scanner;
    std::vector<double> m_saveSeconds;
};

} // namespace tqc
