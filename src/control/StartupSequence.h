#pragma once

#include "control/TimerIntervals.h"
#include "platform/SingleInstanceLock.h"
#include "settings/Settings.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

namespace tqc {

struct AppContext;
struct AppSteps;
class CollectionControl;
class Connections;
class SetupAccess;
class UserPrompt;

// Where a close request comes from: the window (Exit, the window manager, a remote command), or
// the system terminating the process (SIGINT, SIGTERM), which nobody at a code panel could answer.
enum class CloseSource { Window, TerminationSignal };

// The event lines of a start whose settings or connections cannot work.
inline const QString SettingsProblemPrefix = QStringLiteral("Settings mistake: ");
inline const QString NotConnectedLine =
    QStringLiteral("Nothing is relayed until both databases are connected");

// The transient system message: text, closing itself after autoCloseMs (with a Close button).
using SystemMessageFn = std::function<void(const QString& text, int autoCloseMs)>;

// The life of the process: the window load (command line, settings file, single instance,
// clean source copy), the boot delay, the delayed start-up, configuration mode, and the close.
class StartupSequence : public QObject {
    Q_OBJECT
public:
    StartupSequence(AppContext& context, Connections& connections, CollectionControl& collection,
                    SetupAccess& setup, AppSteps& steps, UserPrompt& prompt,
                    SystemMessageFn systemMessage, const TimerIntervals& intervals,
                    const QString& lockFolder = {}, QObject* parent = nullptr);

    // The window load; false when the program must end before its window is shown, with
    // exitCode() as its status.
    bool loadAtStart(const QStringList& arguments);
    int exitCode() const { return m_exitCode; }
    // Why the program ends ("window closed", "termination signal", "remote command", ...); empty
    // while it runs.
    const QString& endReason() const { return m_endReason; }

    // The window's close request, whatever its source; false refuses it (the close code is
    // asked for instead) or puts it off until the running cycle has ended.
    bool requestClose(CloseSource source = CloseSource::Window);

    // The start-up gesture: a double-click on the start-up panel arms it, a click on the
    // "Source db" status label then enters configuration mode.
    void armConfigGesture();
    void sourceStatusClicked();
    bool configGestureArmed() const { return m_gestureArmed; }

    // Whether the command line (trimmed, lower-cased) names the configuration code: the code must
    // stand with its own first "c" on the command line's first "c", so a "c" earlier in the
    // command line (another switch, say) spoils it; a code without a "c" is placed the same way
    // by its first letter. Text after the code does not matter; an empty code never matches.
    static bool configCodeGiven(const QStringList& arguments, const QString& configCode);

    // "Apply" in the options dialog (setup mode): DebugWindow, SyncLocalDT and xAllowMI take
    // effect at once; everything else when the delayed start-up, started again here, reads the
    // settings file anew and reconnects.
    void optionsSaved(const MiscSettings& saved);
    // The "Data File Loading" section was saved: it is read again and the loader button follows.
    void fileLoadingSettingsSaved();

    const QTimer& tmrBootDelay() const { return m_tmrBootDelay; }
    const QTimer& tmrStartup() const { return m_tmrStartup; }

signals:
    void startupPanelHidden();
    void startupCaptionChanged(const QString& caption);
    // The settings were (re-)read: Device field, loader and debug buttons follow them.
    void settingsApplied();
    // The delayed start-up found settings that cannot work, one line each (see checkSettings).
    void settingsProblemsFound(const QStringList& problems);
    // DebugWindow, SyncLocalDT and xAllowMI changed in memory: the debug button follows them.
    void immediateSettingsApplied();
    void collectionControlEnabled(bool enabled);
    void minimizeRequested();
    // The program ends now, with this status.
    void programEnding(int exitCode);
    // A close put off by a running cycle is due now: the window closes again for this source.
    void deferredCloseDue(tqc::CloseSource source);

private:
    void readSettings();
    void reportSettingsProblems();
    // Why the settings file cannot be used at all, or nothing.
    std::optional<QString> settingsFileRefusal() const;
    // The settings file holds passwords: a file of ours open to others is closed, and said.
    void closeSettingsFileToOthers();
    void replaceSourceWithCleanCopy();
    void bootDelayTick();
    void delayedStartup();
    void carryOutDeferredClose();
    void shutDown(const QString& reason);
    void endProgram(int exitCode, const QString& reason);

    AppContext& m_context;
    Connections& m_connections;
    CollectionControl& m_collection;
    SetupAccess& m_setup;
    AppSteps& m_steps;
    UserPrompt& m_prompt;
    SystemMessageFn m_systemMessage;
    const TimerIntervals m_intervals;
    SingleInstanceLock m_instanceLock;
    QTimer m_tmrBootDelay;
    QTimer m_tmrStartup;
    bool m_startupPanelShown = true;
    bool m_gestureArmed = false;
    bool m_ending = false;
    std::optional<CloseSource> m_deferredClose;
    int m_exitCode = 0;
    QString m_endReason;
    QStringList m_settingsProblems; // of the last reading
};

} // namespace tqc
