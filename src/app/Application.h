#pragma once

#include "app/MainWindow.h"
#include "control/AppContext.h"
#include "control/AppStatus.h"
#include "control/AppSteps.h"
#include "control/CollectionControl.h"
#include "control/RelayServices.h"
#include "control/SetupAccess.h"
#include "control/StartupSequence.h"
#include "control/TimerIntervals.h"
#include "db/Connections.h"
#include "platform/CommandRunner.h"
#include "platform/SystemClockSetter.h"
#include "ui/DebugWindow.h"
#include "ui/OptionsDialog.h"

#include <QObject>

#include <memory>

namespace tqc {

class UserPrompt;

struct AppOptions {
    QString appFolder; // the program's folder (the executable's folder in a normal run)
    TimerIntervals intervals;
    QString lockFolder; // the single-instance lock; empty: the user's runtime folder
    // The program's time; null for the system's clocks.
    const Clock* clock = nullptr;
    // No display: message boxes go to standard error and the event lines to standard output.
    bool headless = false;
    // Answers every message box and system message in place of the operator (tests); null for
    // the window's message boxes, or standard error when headless.
    UserPrompt* prompt = nullptr;
    // Start other programs and set the computer's clock; null for the real ones (tests pass
    // fakes so they never shut this machine down nor set its clock).
    CommandRunner* runner = nullptr;
    SystemClockSetter* clockSetter = nullptr;
    // How "Restart App" brings the relay back; by default the launcher is missing.
    RestartPlan restart;
};

// The composition root: owns the program-wide state, the connections, the controllers and the
// main window, and wires them together; the relay's own parts plug their steps into steps().
class Application : public QObject {
    Q_OBJECT
public:
    explicit Application(AppOptions options);
    ~Application() override;

    // The window load; false when the program ends before its window is shown.
    bool loadAtStart(const QStringList& arguments);
    int exitCode() const { return m_startup.exitCode(); }
    // The exit status a remote "Restart App" asks for once the program has closed (0 otherwise).
    int remoteExitStatus() const { return m_remoteExitStatus; }

    AppContext& context() { return m_context; }
    AppSteps& steps() { return m_steps; }
    UserPrompt& prompt() { return *m_prompt; }
    Connections& connections() { return m_connections; }
    CollectionControl& collection() { return m_collection; }
    SetupAccess& setup() { return m_setup; }
    StartupSequence& startup() { return m_startup; }
    MainWindow& window() { return m_window; }
    RelayServices& relay() { return m_relay; }
    // The windows the options dialog opens for data-file loading and the source database; the
    // parts that build them plug them in here ("Monitor" opens the loader by hand).
    OptionsDialogSeams& optionsWindows() { return m_optionsWindows; }
    AppStatus& status() { return m_status; }
    DebugWindow& debugWindow() { return m_debug; }

private:
    void showSystemMessage(const QString& text, int autoCloseMs);
    void mirrorEventsToConsole();
    // Under the service manager every failure goes to the journal as an error, secrets masked.
    void reportFailuresToJournal();
    void plugWindowSteps();
    void plugStatusRow();
    void ShowOptionsDialog();
    // The source database editor over the local source file, from the options dialog.
    void showSourceEditor();
    void showRelayInWindow();
    // The selection dialog for one tag; a confirmed setting is applied to the next batch.
    void ShowSelectionDialog(SelectionKind kind);

    AppOptions m_options;
    AppContext m_context;
    std::unique_ptr<UserPrompt> m_ownPrompt;
    UserPrompt* m_prompt;
    Connections m_connections;
    AppSteps m_steps;
    CollectionControl m_collection;
    SetupAccess m_setup;
    StartupSequence m_startup;
    RelayServices m_relay;
    MainWindow m_window;
    OptionsDialogSeams m_optionsWindows;
    ProcessCommandRunner m_ownRunner;
    RealtimeClockSetter m_ownClockSetter;
    AppStatus m_status;
    int m_remoteExitStatus = 0;
    DebugWindow m_debug;
};

} // namespace tqc
