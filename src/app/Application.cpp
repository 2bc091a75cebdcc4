#include "app/Application.h"

#include "platform/ConsolePrompt.h"
#include "settings/SecretMask.h"
#include "ui/MessageBoxPrompt.h"
#include "ui/SelectionDialog.h"
#include "ui/SystemMessageWindow.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <QTableView>

#include <cstdio>

namespace tqc {

namespace {

std::unique_ptr<UserPrompt> makePrompt(const AppOptions& options) {
    if (options.prompt)
        return nullptr;
    if (options.headless)
        return std::make_unique<ConsolePrompt>();
    return std::make_unique<MessageBoxPrompt>();
}

ConnectionChecks checksOf(Connections& connections) {
    return {[&connections] { connections.CheckConnections(); },
            [&connections] { return connections.ConnectionsOK(); }};
}

QColor colourOf(const ConnectionLabel& label) {
    return QColor(label.red, label.green, label.blue);
}

} // namespace

Application::Application(AppOptions options)
    : m_options(std::move(options))
    , m_context(m_options.clock ? *m_options.clock : systemClock())
    , m_ownPrompt(makePrompt(m_options))
    , m_prompt(m_options.prompt ? m_options.prompt : m_ownPrompt.get())
    , m_connections(m_context.settings, m_context.events, m_context.logs, *m_prompt)
    , m_collection(m_context.settings, m_context.events, m_steps, checksOf(m_connections),
                   m_options.intervals, m_context.clock)
    , m_setup(m_context.settings, m_collection, m_steps, *m_prompt, m_context.clock)
    , m_startup(
          m_context, m_connections, m_collection, m_setup, m_steps, *m_prompt,
          [this](const QString& text, int ms) { ShowSystemMessage(text, ms); }, m_options.intervals,
          m_options.lockFolder)
    , m_relay(m_context, m_connections, m_collection, m_startup, m_steps, *m_prompt)
    , m_window(m_context.settings, m_startup, m_collection, m_setup, m_context.events,
               m_relay.dataTags(), m_steps)
    , m_debug(m_context.logs, [this] { return secretValuesOf(m_context.settings); }) {
    m_context.AppFolder = m_options.appFolder;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_context.screenSize = screen->size();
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
            &CollectionControl::StartReconnect);

    ShowRelayInWindow();
    if (m_options.headless) {
        MirrorEventsToConsole();
        connect(&m_startup, &StartupSequence::settingsProblemsFound, this,
                [](const QStringList& problems) {
                    for (const QString& problem : problems)
                        std::fprintf(stderr, "Travenor QC: %s%s\n",
                                     qPrintable(SettingsProblemPrefix), qPrintable(problem));
                    std::fflush(stderr);
                });
    }

    m_steps.ShowDebugWindow = [this] { m_debug.ShowWindow(); };
    m_steps.ShowSelectionDialog = [this](SelectionKind kind) { ShowSelectionDialog(kind); };
    PlugStepsStillToCome();
    if (const QStringList missing = m_steps.missingSteps(); !missing.isEmpty())
        qFatal("Travenor QC: steps not plugged in: %s", qPrintable(missing.join(u", ")));
}

void Application::PlugStepsStillToCome() {
    // Features not built yet: the status row is not written, no command is pending, no data
    // files are loaded and the windows behind these buttons do not open. Each feature replaces
    // its own entries when it arrives.
    m_steps.LogAppStatus = [](StatusWrite, const QString&) {};
    m_steps.PendingCommand = [] { return qint16(0); };
    m_steps.LoadDataFiles = [] {};
    m_steps.ShowOptionsDialog = [] {};
    m_steps.ShowDataFileLoader = [] {};
}

void Application::ShowSelectionDialog(SelectionKind kind) {
    SelectionDialog dialog(kind, m_relay.selection(), m_relay.currentSelection(kind),
                           m_relay.currentSelectionType(kind),
                           m_context.settings.mapping.DefaultsSwitch, *m_prompt, &m_window);
    if (dialog.exec() == QDialog::Accepted)
        m_relay.ApplySelection(kind, dialog.setting(), dialog.typeCode(),
                               dialog.saveAsMachineDefault());
}

void Application::ShowRelayInWindow() {
    QTableView* grid = m_window.historyGrid();
    grid->setModel(&m_relay.history());
    connect(&m_relay.history(), &BatchHistory::lastDetectedSampleChanged, &m_window,
            &MainWindow::setLastDetectedSample);
    connect(grid, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { m_relay.HistoryRowActivated(index.row()); });
}

Application::~Application() = default;

bool Application::Load(const QStringList& arguments) {
    return m_startup.Load(arguments);
}

void Application::ShowSystemMessage(const QString& text, int autoCloseMs) {
    // Without a window to show (or with a scripted operator) the message is only told.
    if (m_options.headless || m_options.prompt)
        m_prompt->inform(text);
    else
        tqc::ShowSystemMessage(&m_window, text, true, autoCloseMs, true);
}

void Application::MirrorEventsToConsole() {
    connect(&m_context.events, &EventBox::eventWritten, this, [this](const QString& written) {
        // One time stamp per write; the lines after the first are indented beneath it.
        QString stamp = m_context.clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss  "));
        for (const QString& line : written.split(QStringLiteral("\r\n"))) {
            std::printf("%s%s\n", qPrintable(stamp), qPrintable(line));
            stamp.fill(QLatin1Char(' '));
        }
        std::fflush(stdout);
    });
}

} // namespace tqc
