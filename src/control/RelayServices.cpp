/*
 * Builds the relay's working objects on the shared program state and the two connections, keeps
 * them in step with each reading of the settings file, and serves the window's selection and
 * history actions. The constructor wires the settings reload and the data-tag display signals,
 * then plugSteps fills the start-up, scan and save steps. LogAppStatus, PendingCommand and the
 * window steps are left as they are. Batch reading reaches the saver, scanner and history only
 * through lambdas that capture this.
 */
#include "control/RelayServices.h"

#include "control/AppContext.h"
#include "control/AppSteps.h"
#include "control/CollectionControl.h"
#include "control/StartupSequence.h"
#include "db/Connections.h"
#include "platform/UserPrompt.h"
#include "source/TagFieldRules.h"

#include <QDir>

namespace tqc {

// The file's contents are used through HandledSamples::useFile, which is called on each settings
// reload below.
QString handledSamplesPath(const QString& appFolder) {
    return QDir(appFolder).filePath(QStringLiteral("HandledSamples.txt"));
}

namespace {

QString keyFloorPath(const QString& appFolder) {
    return QDir(appFolder).filePath(QStringLiteral("SourceKeyFloor.txt"));
}

} // namespace

// Members are built in their declaration order in the header, and each object passed by reference
// here is declared above its user (m_defaults before m_batchDefaults, the saver's inputs before
// m_saver, m_reader before m_scanner); reordering the fields would hand out unbuilt objects.
RelayServices::RelayServices(AppContext& context, Connections& connections,
                             CollectionControl& collection, StartupSequence& startup,
                             AppSteps& steps, UserPrompt& prompt)
    : m_context(context)
    , m_connections(connections)
    , m_prompt(prompt)
    , m_batchDefaults(connections.targetConnection(), context.settings, m_defaults, context.logs)
    , m_saver(context.settings, m_mapping, connections.targetConnection(),
              connections.sourceConnection(), m_sourceType, m_defaults, m_handled, context.events,
              context.logs, context.workstation, context.clock)
    , m_reader(acquisition(), m_batchDefaults, batchSteps())
    , m_scanner(acquisition(), m_reader, context.events, scanHooks(collection))
    , m_history(connections.targetConnection(), context.settings, context.logs, context.clock)
    , m_loader(connections.sourceConnection(), context.events, context.logs, context.clock)
    , m_selection(connections.targetConnection()) {
    // Every reading of the settings file brings the stored data tags back.
    QObject::connect(&startup, &StartupSequence::settingsApplied, &m_tags, [this] {
        // The current defaults are replaced wholesale from the settings, dropping any selection
        // made since the last read.
        m_defaults = currentDefaultsFromSettings(m_context.settings);
        m_tags.load(m_context.settings);
        // Descriptions taken from the item library belong to the item codes they were read
        // for: after a change in the options, texts and audit rows name the new item.
        m_mapping = ResolvedMapRows{};
        // Samples deleted by validation before a restart stay handled.
        const QString handledFile = handledSamplesPath(m_context.AppFolder);
        // An unusable file is reported in the event box with its reason, and the reload still goes
        // on to the key floor.
        if (!m_handled.useFile(handledFile))
            m_context.events.appendEventLine(m_handled.readRefusal());
        // Samples stored late while the program was not running are found from here.
        m_scanner.useKeyFloorFile(keyFloorPath(m_context.AppFolder));
    });
    // The Machine field keeps its text when a sample names another machine: it shows the
    // operator's choice, or that the source supplies the machine.
    QObject::connect(&m_batchDefaults, &BatchDefaults::productShown, &m_tags,
                     &DataTags::showProduct);
    QObject::connect(&m_batchDefaults, &BatchDefaults::udf1Shown, &m_tags, &DataTags::showUDF1);
    QObject::connect(&m_batchDefaults, &BatchDefaults::udf2Shown, &m_tags, &DataTags::showUDF2);
    plugSteps(steps);
}

// UDF2 breaks out of the switch so that the one return after it also covers any value outside the
// enum.
QString RelayServices::currentSelection(SelectionKind kind) const {
    switch (kind) {
    case SelectionKind::Machine:
        return m_defaults.DefaultMachine;
    case SelectionKind::Product:
        return m_defaults.DefaultProduct;
    case SelectionKind::UDF1:
        return m_defaults.DefaultUDF1;
    case SelectionKind::UDF2:
        break;
    }
    return m_defaults.DefaultUDF2;
}

// Only machine and product carry a type: the machine's comes from the frame's MachineType, the
// product's from the defaults; UDF1 and UDF2 get an empty string.
QString RelayServices::currentSelectionType(SelectionKind kind) const {
    if (kind == SelectionKind::Machine)
        return QString::number(m_tags.currentMachineType());
    return kind == SelectionKind::Product ? m_defaults.CurrentProductType : QString();
}

void RelayServices::applySelection(SelectionKind kind, const QString& value,
                                   const QString& typeCode, bool saveAsMachineDefault) {
    // The in-memory default changes first, so the save and the lookups below use the new value. A
    // machine's type code goes through toInt; text that is not a number gives type 0.
    switch (kind) {
    case SelectionKind::Machine:
        m_defaults.DefaultMachine = value;
        m_tags.showMachine(value, qint16(typeCode.toInt()));
        break;
    case SelectionKind::Product:
        m_defaults.DefaultProduct = value;
        break;
    case SelectionKind::UDF1:
        m_defaults.DefaultUDF1 = value;
        break;
    case SelectionKind::UDF2:
        m_defaults.DefaultUDF2 = value;
        break;
    }
    // SaveSysDefault writes nothing for a machine; otherwise the row of the current DefaultMachine
    // takes the value.
    if (saveAsMachineDefault)
        m_selection.SaveSysDefault(kind, m_defaults.DefaultMachine, value);

    switch (kind) {
    case SelectionKind::Machine:
        // A new machine brings its stored defaults, which reach the frame through the shown
        // signals connected in the constructor.
        m_batchDefaults.GetSysDefaults();
        break;
    case SelectionKind::Product: {
        // The description is looked up after DefaultProduct was set above, so it belongs to the
        // new product.
        m_defaults.DefaultProductDesc = m_batchDefaults.GetProdDesc();
        m_tags.showProduct(value, m_defaults.DefaultProductDesc);
        break;
    }
    case SelectionKind::UDF1:
        m_tags.showUDF1(value);
        break;
    case SelectionKind::UDF2:
        m_tags.showUDF2(value);
        break;
    }
    // The settings take the frame's stored tags before the ini write, so memory and file agree.
    m_context.settings.batchTags = m_tags.stored();
    saveDataTags(m_context.iniPath(), m_tags, m_prompt);
}

AcquisitionContext RelayServices::acquisition() {
    return {m_context.settings,
            m_sourceType,
            m_connections.sourceConnection(),
            m_connections.targetConnection(),
            m_defaults,
            m_mapping,
            m_handled,
            m_context.logs,
            m_context.clock};
}

// These lambdas reach m_scanner and m_history, which are built after m_reader; they must not run
// during construction.
BatchSteps RelayServices::batchSteps() {
    return {
        .SaveNewBatch =
            [this](const BatchRecord& record) {
                // The scanner's sample start is handed over on each save, before the batch itself.
                m_saver.setSampleStart(m_scanner.sampleStart());
                return m_saver.SaveNewBatch(record);
            },
        .setReservedFlag =
            [this](qint32 reservedCounter) { m_saver.setReservedFlag(reservedCounter); },
        .UpdateHistory = [this] { m_history.UpdateHistory(); },
        .shownBatchId = [this] { return m_history.shownBatchId(); },
    };
}

ScanHooks RelayServices::scanHooks(CollectionControl& collection) {
    ScanHooks hooks;
    hooks.setStateChecksEnabled = [&collection](bool on) { collection.setStateChecksEnabled(on); };
    hooks.StopRequested = [&collection] { return collection.cycleStopRequested(); };
    return hooks;
}

void RelayServices::plugSteps(AppSteps& steps) {
    steps.SetSecurity = [this] { m_tags.applyRules(SetSecurity(m_context.settings, m_defaults)); };
    steps.GetSysDefaults = [this] { m_batchDefaults.GetSysDefaults(); };
    steps.SaveSettings = [this] { saveDataTags(m_context.iniPath(), m_tags, m_prompt); };
    steps.SetSourceTypeStrings = [this] {
        const Settings& settings = m_context.settings;
        // An unknown type is told to the operator; the vocabulary in use then stays.
        if (auto type = SetSourceTypeStrings(settings.mapping.dbSourceType,
                                             settings.collection.ScanSamples, m_prompt))
            m_sourceType = std::move(*type);
    };
    steps.UpdateHistory = [this] { m_history.UpdateHistory(); };
    steps.ScanSource = [this] { m_scanner.ScanSource(); };
    // The relay adopts a device code only when the load reports one; otherwise the configured code
    // stays.
    steps.LoadDataFiles = [this] {
        if (const auto deviceCode = m_loader.loadAllFiles(fileLoadSettings()).DeviceCode)
            useDeviceCode(*deviceCode);
    };
}

FileLoadSettings RelayServices::fileLoadSettings() const {
    return fileLoadSettingsFrom(m_context.settings.fileLoading, m_context.iniPath());
}

void RelayServices::useDeviceCode(const QString& deviceCode) {
    // In memory only: the window's Device field keeps the configured code.
    m_context.settings.mapping.DeviceCode = deviceCode;
}

// The message is found with the source type's KeyField; a row without a message shows nothing.
void RelayServices::historyRowActivated(int row) {
    if (const auto message = m_history.activationMessage(row, m_sourceType.KeyField))
        m_prompt.inform(*message);
}

} // namespace tqc
