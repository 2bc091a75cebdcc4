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

namespace {

QString handledSamplesPath(const QString& appFolder) {
    return QDir(appFolder).filePath(QStringLiteral("HandledSamples.txt"));
}

} // namespace

RelayServices::RelayServices(AppContext& context, Connections& connections,
                             CollectionControl& collection, StartupSequence& startup,
                             AppSteps& steps, UserPrompt& prompt)
    : m_context(context)
    , m_connections(connections)
    , m_prompt(prompt)
    , m_batchDefaults(connections.TargetConnection(), context.settings, m_defaults, context.logs)
    , m_saver(context.settings, m_mapping, connections.TargetConnection(),
              connections.SourceConnection(), m_sourceType, m_defaults, m_handled, context.events,
              context.logs, context.workstation, context.clock)
    , m_reader(acquisition(), m_batchDefaults, batchSteps())
    , m_scanner(acquisition(), m_reader, context.events, scanHooks(collection))
    , m_history(connections.TargetConnection(), context.settings, context.logs, context.clock) {
    // Every reading of the settings file brings the stored data tags back.
    QObject::connect(&startup, &StartupSequence::settingsApplied, &m_tags, [this] {
        m_defaults = currentDefaultsFromSettings(m_context.settings);
        m_tags.load(m_context.settings);
        // Samples deleted by validation before a restart stay handled.
        const QString handledFile = handledSamplesPath(m_context.AppFolder);
        if (!m_handled.useFile(handledFile))
            m_context.events.AppendEventLine(
                QStringLiteral("The handled samples file \"%1\" could not be read")
                    .arg(handledFile));
    });
    // The Machine field keeps its text when a sample names another machine: it shows the
    // operator's choice, or that the source supplies the machine.
    QObject::connect(&m_batchDefaults, &BatchDefaults::productShown, &m_tags,
                     &DataTags::showProduct);
    QObject::connect(&m_batchDefaults, &BatchDefaults::udf1Shown, &m_tags, &DataTags::showUDF1);
    QObject::connect(&m_batchDefaults, &BatchDefaults::udf2Shown, &m_tags, &DataTags::showUDF2);
    PlugSteps(steps);
}

AcquisitionContext RelayServices::acquisition() {
    return {m_context.settings,
            m_sourceType,
            m_connections.SourceConnection(),
            m_connections.TargetConnection(),
            m_defaults,
            m_mapping,
            m_handled,
            m_context.logs,
            m_context.clock};
}

BatchSteps RelayServices::batchSteps() {
    return {
        .SaveNewBatch =
            [this](const BatchRecord& record) {
                m_saver.setSampleStart(m_scanner.SampleStart());
                return m_saver.SaveNewBatch(record);
            },
        .SetReservedFlag =
            [this](qint32 ReservedCounter) { m_saver.SetReservedFlag(ReservedCounter); },
        .UpdateHistory = [this] { m_history.UpdateHistory(); },
        .ShownBatchID = [this] { return m_history.ShownBatchID(); },
    };
}

ScanHooks RelayServices::scanHooks(CollectionControl& collection) {
    ScanHooks hooks;
    hooks.SetStateChecksEnabled = [&collection](bool on) { collection.SetStateChecksEnabled(on); };
    return hooks;
}

void RelayServices::PlugSteps(AppSteps& steps) {
    steps.SetSecurity = [this] { m_tags.applyRules(SetSecurity(m_context.settings, m_defaults)); };
    steps.GetSysDefaults = [this] { m_batchDefaults.GetSysDefaults(); };
    steps.SaveSettings = [this] { SaveDataTags(m_context.iniPath(), m_tags, m_prompt); };
    steps.SetSourceTypeStrings = [this] {
        const Settings& settings = m_context.settings;
        // An unknown type is told to the operator; the vocabulary in use then stays.
        if (auto type = SetSourceTypeStrings(settings.mapping.dbSourceType,
                                             settings.collection.ScanSamples, m_prompt))
            m_sourceType = std::move(*type);
    };
    steps.UpdateHistory = [this] { m_history.UpdateHistory(); };
    steps.ScanSource = [this] { m_scanner.ScanSource(); };
}

void RelayServices::HistoryRowActivated(int row) {
    if (const auto message = m_history.activationMessage(row, m_sourceType.KeyField))
        m_prompt.inform(*message);
}

} // namespace tqc
