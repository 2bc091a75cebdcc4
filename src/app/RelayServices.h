#pragma once

#include "batch/BatchSaver.h"
#include "monitor/BatchHistory.h"
#include "source/BatchDefaults.h"
#include "source/CurrentDefaults.h"
#include "source/HandledSamples.h"
#include "source/SampleReader.h"
#include "source/SourceScanner.h"
#include "source/SourceType.h"

namespace tqc {

class Application;

// The relay proper: the current defaults and the source-type vocabulary, the scan and sample
// reading, the batch save and the history grid. Built on the Application's program-wide state
// and connections, it plugs its steps into the Application's steps and feeds the main window's
// "Batch Settings (Data Tags)" frame and "Sample History (Last 50)" grid.
class RelayServices {
public:
    // The Application's parts must be constructed; they outlive this object.
    explicit RelayServices(Application& app);
    RelayServices(const RelayServices&) = delete;
    RelayServices& operator=(const RelayServices&) = delete;

    const CurrentDefaults& defaults() const { return m_defaults; }
    const SourceType& sourceType() const { return m_sourceType; }
    BatchHistory& history() { return m_history; }

private:
    AcquisitionContext acquisition();
    BatchSteps batchSteps();
    ScanHooks scanHooks();
    void PlugSteps();
    void ShowDefaultsInWindow();
    void ShowHistoryInWindow();
    void SaveSettings();

    Application& m_app;
    CurrentDefaults m_defaults;
    // The tag fields hold the data tags only once the field rules were applied; saving them
    // before that (a close during the boot delay) would blank the stored tags.
    bool m_tagsShown = false;
    SourceType m_sourceType;
    HandledSamples m_handled;
    BatchDefaults m_batchDefaults;
    BatchSaver m_saver;
    SampleReader m_reader;
    SourceScanner m_scanner;
    BatchHistory m_history;
};

} // namespace tqc
