/*
 * Builds the program from its options: the constructor creates the prompt, connections, collection
 * control, setup mode, start-up sequence, relay, main window, status row and debug window, each
 * given references to parts listed before it. The parts talk through the shared context (settings,
 * events, logs, clock) and through `m_steps`, whose callbacks this class fills. The constructor
 * then connects connection labels and history to the window, routes events and failures to the
 * console or journal, plugs the window and status steps, and stops the program if any step is left
 * unplugged. The show methods open modal dialogs and return once they close.
 */
#include "app/Application.h"

#include "options/OptionsForm.h"
#include "platform/ConsolePrompt.h"
#include "platform/JournalStream.h"
#include "settings/SecretMask.h"
#include "source/SourceEditing.h"
#include "ui/DataFileMonitorWindow.h"
#include "ui/FileLoadingSettingsDialog.h"
#include "ui/MessageBoxPrompt.h"
#include "ui/SelectionDialog.h"
#include "ui/SourceEditorWindow.h"
#include "ui/SystemMessageWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <QTableView>

namespace tqc {

namespace {

// A caller-supplied prompt wins and nothing is owned (`m_prompt` then points at it); otherwise
// headless runs get a console prompt and desktop runs get message boxes.
std::unique_ptr<UserPrompt> makePrompt(const AppOptions& options) {
    if (options.prompt)
        return nullptr;
    if (options.headless)
        return std::make_unique<ConsolePrompt>();
    return std::make_unique<MessageBoxPrompt>();
}

// Both callbacks capture `connections` by reference, so the Connections object has to outlive the
// collection control that keeps them.
ConnectionChecks checksOf(Connections& connections) {
    return {[&connections] { connections.CheckConnections(); },
            [&connections] { return connections.connectionsOk(); }};
}

QColor colourOf(const ConnectionLabel& label) {
    return QColor(label.red, label.green, label.blue);
}

} // namespace

// The clock, command runner and clock setter come from the options when given and fall back to the
// system clock or the object's own members; the lambdas handed to the status row read the relay
// only when called, after construction.
Application::Application(AppOptions options)
    : m_options(std::move(options))
    , m_context(m_options.clock ? *m_options.clock : systemClock())
    , m_ownPrompt(makePrompt(m_options))
    , m_prompt(m_options.prompt ? m_options.prompt : m_ownPrompt.get())
    , m_connections(m_context.settings, m_context.events, m_context.logs, *m_prompt,
                    m_context.clock)
    , m_collection(m_context.settings, m_context.events, m_steps, checksOf(m_connections),
                   m_options.intervals, m_context.clock)
    , m_setup(m_context.settings, m_collection, m_steps, *m_prompt, m_context.clock)
    , m_startup(
          m_context, m_connections, m_collection, m_setup, m_steps, *m_prompt,
          [this](const QString& text, int ms) { showSystemMessage(text, ms); }, m_options.intervals,
          m_options.lockFolder)
    , m_relay(m_context, m_connections, m_collection, m_startup, m_steps, *m_prompt)
    , m_window(m_context.settings, m_startup, m_collection, m_setup, m_context.events,
               m_relay.dataTags(), m_steps)
    , m_status(
          m_context, m_connections.targetConnection(),
          m_options.runner ? *m_options.runner : m_ownRunner,
          m_options.clockSetter ? *m_options.clockSetter : m_ownClockSetter,
          {[this] { return m_relay.newestBatchId(); }, [this] { return m_relay.relayDelay(); }},
          m_options.restart)
    , m_debug(m_context.logs, [this] { return secretValuesOf(m_context.settings); }) {
    m_context.AppFolder = m_options.appFolder;
    // A primary screen may be absent, for example when running without a display; the screen size
    // is then left as it was.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_context.screenSize = screen->size();
    // Only a message-box prompt is parented to the main window so its boxes sit over it; a console
    // or caller-supplied prompt is left alone.
    if (auto* boxes = dynamic_cast<MessageBoxPrompt*>(m_prompt))
        boxes->setParent(&m_window);

    connect(&m_connections, &Connections::sourceLabelChanged, &m_window,
            [this](const ConnectionLabel& label) {
                m_window.showSourceState(label.text, colourOf(label));
            });
    connect(&m_connections, &Connections::targetLabelChanged, &m_window,
            [this](const ConnectionLabel& label) {
                m_window.showTargetState(label.text, colourOf(label));
            });
    connect(&m_connections, &Connections::reconnectRequested, &m_collection,
            &CollectionControl::startReconnect);

    showRelayInWindow();
    if (!m_options.headless)
        m_window.followEventBox();
    // Events are mirrored to stdout when headless or when stdout is the journal. If stderr is the
    // journal, failures go there, settings problems included; otherwise only a headless run prints
    // settings problems to stderr, and a desktop run not on the journal prints neither.
    const bool toJournal = writesToJournal(stderr);
    if (m_options.headless || writesToJournal(stdout))
        mirrorEventsToConsole();
    if (toJournal) {
        reportFailuresToJournal(); // the settings mistakes among them
    } else if (m_options.headless) {
        connect(&m_startup, &StartupSequence::settingsProblemsFound, this,
                [](const QStringList& problems) {
                    for (const QString& problem : problems)
                        writeLogLine(stderr, LogPriority::Error,
                                     QStringLiteral("Travenor QC: ") + SettingsProblemPrefix +
                                         problem);
                });
    }

    plugWindowSteps();
    plugStatusRow();
    // Every step has to be assigned before this check, so a step added to AppSteps without being
    // plugged in here ends the program at start-up.
    if (const QStringList missing = m_steps.missingSteps(); !missing.isEmpty())
        qFatal("Travenor QC: steps not plugged in: %s", qPrintable(missing.join(u", ")));
}

void Application::plugWindowSteps() {
    m_steps.ShowDebugWindow = [this] { m_debug.showWindow(); };
    m_steps.ShowSelectionDialog = [this](SelectionKind kind) { ShowSelectionDialog(kind); };
    m_steps.ShowOptionsDialog = [this] { ShowOptionsDialog(); };
    // Looks up `m_steps.ShowDataFileLoader` at call time, so it works even though that step is
    // assigned further down in this method.
    m_optionsWindows.ShowDataFileLoader = [this] { m_steps.ShowDataFileLoader(); };
    m_optionsWindows.showFileLoadingSettings = [this] {
        // The dialog lives on the stack and `exec` blocks; saving it tells the start-up sequence
        // that the file-loading settings changed.
        FileLoadingSettingsDialog dialog(
            m_context.iniPath(), *m_prompt, [this] { m_startup.fileLoadingSettingsSaved(); },
            &m_window);
        dialog.exec();
    };
    m_optionsWindows.showSourceEditor = [this] { showSourceEditor(); };
    m_steps.ShowDataFileLoader = [this] {
        // A device code read in the monitor is passed to the relay while the window is open; the
        // window is gone once `exec` returns.
        DataFileMonitorWindow monitor(m_relay.dataFileLoader(), m_relay.fileLoadSettings(),
                                      *m_prompt, &m_window);
        connect(&monitor, &DataFileMonitorWindow::deviceCodeRead, this,
                [this](const QString& deviceCode) { m_relay.useDeviceCode(deviceCode); });
        monitor.exec();
    };
}

void Application::ShowSelectionDialog(SelectionKind kind) {
    // Prefilled with the relay's current value and type for this kind; nothing is applied unless
    // the operator accepts.
    SelectionDialog dialog(kind, m_relay.selection(), m_relay.currentSelection(kind),
                           m_relay.currentSelectionType(kind),
                           m_context.settings.mapping.DefaultsSwitch, *m_prompt, &m_window);
    if (dialog.exec() == QDialog::Accepted)
        m_relay.applySelection(kind, dialog.setting(), dialog.typeCode(),
                               dialog.saveAsMachineDefault());
}

void Application::ShowOptionsDialog() {
    if (m_options.headless) {
        // A modal dialog nobody can see would hold the program for ever.
        m_prompt->inform(QStringLiteral("The options dialog needs a display: start Travenor QC "
                                        "on a desktop to change its settings."));
        return;
    }
    OptionsForm form(m_context.iniPath());
    OptionsDialog dialog(form, m_connections, *m_prompt, m_context.ConfigMode, m_optionsWindows,
                         &m_window);
    // In configuration mode the start-up sequence ends the program once the dialog has closed.
    if (dialog.exec() == QDialog::Accepted && !m_context.ConfigMode)
        m_startup.optionsSaved(form.values.misc);
}

void Application::showSourceEditor() {
    const Settings& settings = m_context.settings;
    // The relay's own source connection lets go of the file while it is replaced.
    SourceFileHolders relaySource{[this] {
                                      const bool wasOpen =
                                          m_connections.sourceConnection().isOpen();
                                      m_connections.closeSource();
                                      return wasOpen;
                                  },
                                  [this] { m_connections.OpenSource(); }};
    SourceEditing editing(
        sourceSpec(settings, LocalFileOption, settings.connections.dbSourceFile, {}),
        settings.mapping.dbSourceType, m_context.logs, std::move(relaySource));
    // Parenting to the active modal widget stacks the editor over the options dialog; with no
    // modal widget the main window is used.
    QWidget* opener = QApplication::activeModalWidget(); // the options dialog
    SourceEditorWindow editor(editing, *m_prompt, 1500, opener ? opener : &m_window);
    editor.exec();
}

void Application::plugStatusRow() {
    // The status row's write and pending command are reached only through these steps.
    m_steps.LogAppStatus = [this](StatusWrite type, const QString& mode) {
        m_status.LogAppStatus(type, mode);
    };
    m_steps.PendingCommand = [this] { return m_status.PendingCommand(); };
    // After the status write that took the command up: the ordinary close, which skips the
    // passcode panel and the shut-down status row while the command is pending.
    connect(
        &m_status, &AppStatus::closeRequested, this,
        [this](int exitStatus) {
            // The exit status is kept and the window closed as an ordinary close; the queued
            // connection lets this run after the status write that raised the signal has returned.
            m_remoteExitStatus = exitStatus;
            m_window.closeFor(CloseSource::Window);
        },
        Qt::QueuedConnection);
}

void Application::showRelayInWindow() {
    QTableView* grid = m_window.historyGrid();
    // The grid shows the relay's history model directly, and activating a row passes its row
    // number back to the relay.
    grid->setModel(&m_relay.history());
    connect(&m_relay.history(), &BatchHistory::lastDetectedSampleChanged, &m_window,
            &MainWindow::setLastDetectedSample);
    connect(grid, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { m_relay.historyRowActivated(index.row()); });
}

Application::~Application() = default;

bool Application::loadAtStart(const QStringList& arguments) {
    return m_startup.loadAtStart(arguments);
}

// A scripted prompt takes the message even on a desktop, so scripted runs never block on a window.
void Application::showSystemMessage(const QString& text, int autoCloseMs) {
    // Without a window to show (or with a scripted operator) the message is only told.
    if (m_options.headless || m_options.prompt)
        m_prompt->inform(text);
    else
        tqc::showSystemMessage(&m_window, text, true, autoCloseMs, true);
}

void Application::mirrorEventsToConsole() {
    const bool toJournal = writesToJournal(stdout);
    // With a stamp of "yyyy-MM-dd HH:mm:ss  " (21 characters), a write of "A\r\nB" prints the
    // stamp and A, then 21 spaces and B; on the journal the stamp is empty and the lines print
    // bare.
    connect(&m_context.events, &EventBox::eventWritten, this,
            [this, toJournal](const QString& written) {
                // One time stamp per write, the lines after the first indented beneath it; the
                // journal stamps each line itself.
                QString stamp =
                    toJournal
                        ? QString()
                        : m_context.clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss  "));
                for (const QString& line : written.split(QStringLiteral("\r\n"))) {
                    writeLogLine(stdout, LogPriority::Info, stamp + line);
                    stamp.fill(QLatin1Char(' '));
                }
            });
}

void Application::reportFailuresToJournal() {
    connect(&m_context.logs, &DiagnosticLogs::failureReported, this, [this](const MessageRow& row) {
        // The description may quote a connection string or a server's message: secrets masked.
        QString text = QStringLiteral("Error in ") + row.procedure + QStringLiteral(": ") +
                       maskSecrets(row.description, secretValuesOf(m_context.settings));
        // An empty number or "0" counts as unnumbered. With source "X" and number 5 the line ends
        // " (X, error 5)"; with an empty source nothing is appended, even when numbered.
        const bool numbered = !row.number.isEmpty() && row.number != QStringLiteral("0");
        if (!row.source.isEmpty())
            text += QStringLiteral(" (") + row.source +
                    (numbered ? QStringLiteral(", error ") + row.number : QString()) + u')';
        writeLogLine(stderr, LogPriority::Error, text);
    });
}

} // namespace tqc
