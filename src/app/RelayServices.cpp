/*
 * Builds the relay's services on the Application's settings, connections, logs and events, then
 * wires them to one another, to the Application's step table and to the main window. Members are
 * built in declaration order: the defaults, source type and handled samples come first, so the
 * batch defaults, saver, reader and scanner can be handed them. The reader and scanner get
 * callback tables whose lambdas capture this and reach m_saver, m_scanner and m_history, the last
 * two declared after m_reader. After that the constructor plugs the steps, binds the Data Tags
 * fields and puts the history model on the grid.
 */
#include "app/RelayServices.h"

#include "app/Application.h"
#include "platform/UserPrompt.h"
#include "settings/BatchSettings.h"
#include "source/TagFieldRules.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableView>

namespace tqc {

RelayServices::RelayServices(Application& app)
    : m_app(app)
    , m_batchDefaults(app.connections().TargetConnection(), app.context().settings, m_defaults,
                      app.context().logs)
    , m_saver(app.context().settings, app.connections().TargetConnection(),
              app.connections().SourceConnection(), m_sourceType, m_defaults, m_handled,
              app.context().events, app.context().logs, app.context().workstation)
    , m_reader(acquisition(), m_batchDefaults, batchSteps())
    , m_scanner(acquisition(), m_reader, app.context().events, scanHooks())
    , m_history(app.connections().TargetConnection(), app.context().settings, app.context().logs) {
    // Every reading of the settings file brings the stored data tags back.
    QObject::connect(&app.startup(), &StartupSequence::settingsApplied, &m_batchDefaults, [this] {
        // Replaces the whole CurrentDefaults object in place. The saver, which holds it by
        // reference, sees the new tags at its next save. Using m_batchDefaults as the context
        // object ends the connection when m_batchDefaults is destroyed.
        m_defaults = currentDefaultsFromSettings(m_app.context().settings);
    });
    // The steps are plugged before the window wiring. Neither step runs here; each runs only when
    // the Application calls it.
    PlugSteps();
    ShowDefaultsInWindow();
    ShowHistoryInWindow();
}

// Built again on each call from the Application's current settings, connections and logs, together
// with this object's source type, defaults and handled samples.
AcquisitionContext RelayServices::acquisition() {
    Connections& connections = m_app.connections();
    return {m_app.context().settings,
            m_sourceType,
            connections.SourceConnection(),
            connections.TargetConnection(),
            m_defaults,
            m_handled,
            m_app.context().logs};
}

BatchSteps RelayServices::batchSteps() {
    return {
        .SaveNewBatch =
            [this](const BatchRecord& record) {
                // Hands the scanner's sample start to the saver before every save. The saver's
                // relay delay then counts from that start rather than from the save's own entry
                // time.
                m_saver.setSampleStart(m_scanner.SampleStart());
                return m_saver.SaveNewBatch(record);
            },
        .SetReservedFlag =
            [this](qint32 ReservedCounter) { m_saver.SetReservedFlag(ReservedCounter); },
        .UpdateHistory = [this] { m_history.UpdateHistory(); },
        .ShownBatchID = [this] { return m_history.ShownBatchID(); },
    };
}

ScanHooks RelayServices::scanHooks() {
    // Only the state-check toggle is set; every other hook keeps its default.
    ScanHooks hooks;
    hooks.SetStateChecksEnabled = [this](bool on) { m_app.collection().SetStateChecksEnabled(on); };
    return hooks;
}

void RelayServices::PlugSteps() {
    AppSteps& steps = m_app.steps();
    steps.SetSecurity = [this] {
        m_app.window().apply(SetSecurity(m_app.context().settings, m_defaults));
        // Set only after the field rules were applied, which is the point SaveSettings waits for.
        m_tagsShown = true;
    };
    steps.GetSysDefaults = [this] { m_batchDefaults.GetSysDefaults(); };
    steps.SaveSettings = [this] { SaveSettings(); };
    steps.SetSourceTypeStrings = [this] {
        const Settings& settings = m_app.context().settings;
        // An unknown type is told to the operator; the vocabulary in use then stays.
        if (auto type =
                SetSourceTypeStrings(settings.dbSourceType, settings.ScanSamples, m_app.prompt()))
            m_sourceType = std::move(*type);
    };
    steps.UpdateHistory = [this] { m_history.UpdateHistory(); };
    steps.ScanSource = [this] { m_scanner.ScanSource(); };
}

void RelayServices::ShowDefaultsInWindow() {
    // The Machine field keeps its text when a sample names another machine: it shows the
    // operator's choice, or that the source supplies the machine.
    const BatchTagWidgets& tags = m_app.window().batchTags();
    // The lambda copies the struct of widget pointers, not the window. With txtProduct as the
    // context object, the connection is dropped once that field is destroyed.
    QObject::connect(&m_batchDefaults, &BatchDefaults::productShown, tags.txtProduct,
                     [tags](const QString& product, const QString& description) {
                         tags.txtProduct->setText(product);
                         tags.lblProductDesc->setText(description);
                     });
    QObject::connect(&m_batchDefaults, &BatchDefaults::udf1Shown, tags.txtUDF1,
                     &QLineEdit::setText);
    QObject::connect(&m_batchDefaults, &BatchDefaults::udf2Shown, tags.txtUDF2,
                     &QLineEdit::setText);
}

void RelayServices::ShowHistoryInWindow() {
    MainWindow& window = m_app.window();
    window.historyGrid()->setModel(&m_history);
    QObject::connect(&m_history, &BatchHistory::lastDetectedSampleChanged, &window,
                     &MainWindow::setLastDetectedSample);
    // On activation, a row and the key field of the current vocabulary give a message. The
    // operator sees it only when one comes back.
    QObject::connect(window.historyGrid(), &QAbstractItemView::activated, &m_history,
                     [this](const QModelIndex& index) {
                         if (const auto message =
                                 m_history.activationMessage(index.row(), m_sourceType.KeyField))
                             m_app.prompt().inform(*message);
                     });
}

void RelayServices::SaveSettings() {
    if (!m_tagsShown)
        return;
    // The fields as the operator sees them, as the settings file has always kept them.
    const BatchTagWidgets& tags = m_app.window().batchTags();
    // Machine, product and UDFs are taken from the visible fields, but the machine type comes from
    // the current defaults.
    SaveBatchSettings(m_app.context().iniPath(), tags.txtMachine->text(), tags.txtProduct->text(),
                      tags.txtUDF1->text(), tags.txtUDF2->text(), m_defaults.MachineType,
                      m_app.prompt());
}

} // namespace tqc
