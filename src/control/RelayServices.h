#pragma once

#include "batch/BatchSaver.h"
#include "control/AppSteps.h"
#include "control/SelectionQueries.h"
#include "fileload/DataFileLoader.h"
#include "history/BatchHistory.h"
#include "source/BatchDefaults.h"
#include "source/CurrentDefaults.h"
#include "source/DataTags.h"
#include "source/HandledSamples.h"
#include "source/MeasurementMapping.h"
#include "source/SampleReader.h"
#include "source/SourceScanner.h"
#include "source/SourceType.h"

namespace tqc {

struct AppContext;
struct AppSteps;
class CollectionControl;
class Connections;
class StartupSequence;
class UserPrompt;

// The file in the program folder that keeps the samples whose batch validation deleted.
QString handledSamplesPath(const QString& appFolder);

// The relay proper: the current defaults, the data tags and the source-type vocabulary, the scan
// and sample reading, the batch save and the history. Built on the program-wide state and the
// connections, it plugs its steps into `steps`.
class RelayServices {
public:
    // Every reference must outlive this object.
    RelayServices(AppContext& context, Connections& connections, CollectionControl& collection,
                  StartupSequence& startup, AppSteps& steps, UserPrompt& prompt);
    RelayServices(const RelayServices&) = delete;
    RelayServices& operator=(const RelayServices&) = delete;

    const CurrentDefaults& defaults() const { return m_defaults; }
    const SourceType& sourceType() const { return m_sourceType; }
    DataTags& dataTags() { return m_tags; }
    BatchHistory& history() { return m_history; }
    DataFileLoader& dataFileLoader() { return m_loader; }
    // The loading values of the settings as they are now.
    FileLoadSettings fileLoadSettings() const;
    // A data file named the device: it is this relay's DeviceCode from now on (in memory; the
    // main window's Device field is left as it is).
    void useDeviceCode(const QString& deviceCode);
    // What the status row reports of the relay's work.
    qint32 newestBatchId() const { return m_history.newestBatchId(); }
    qint16 relayDelay() const { return m_saver.relayDelay(); }

    // The selection dialog's lists, and where it starts: the tag's current value and, for the
    // machine and the product, the current type code.
    SelectionQueries& selection() { return m_selection; }
    QString currentSelection(SelectionKind kind) const;
    QString currentSelectionType(SelectionKind kind) const;
    // A confirmed selection: the current default (with MachineType for a machine) and, when
    // asked, the machine's stored default; then the frame follows, a new machine brings its
    // defaults, and "Batch Settings" are saved.
    void applySelection(SelectionKind kind, const QString& value, const QString& typeCode,
                        bool saveAsMachineDefault);

    // The message for an activated row of the history, if the row has one.
    void historyRowActivated(int row);

private:
    AcquisitionContext acquisition();
    BatchSteps batchSteps();
    ScanHooks scanHooks(CollectionControl& collection);
    void plugSteps(AppSteps& steps);

    AppContext& m_context;
    Connections& m_connections;
    UserPrompt& m_prompt;
    CurrentDefaults m_defaults;
    DataTags m_tags;
    ResolvedMapRows m_mapping;
    SourceType m_sourceType;
    HandledSamples m_handled;
    BatchDefaults m_batchDefaults;
    BatchSaver m_saver;
    SampleReader m_reader;
    SourceScanner m_scanner;
    BatchHistory m_history;
    DataFileLoader m_loader;
    SelectionQueries m_selection;
};

} // namespace tqc
