#pragma once

#include "control/AppSteps.h"
#include "db/StatusRow.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace tqc {

// strRecent of the status row a relay writes as it stops in order; the console tells a stopped
// relay from one that died by it.
inline constexpr char ShutdownRecent[] = "Application Shutdown";

struct AppContext;
class CommandRunner;
class Database;
class SystemClockSetter;

// What the status row reports about the relay's work.
struct StatusFigures {
    std::function<qint32()> newestBatchId;
    std::function<qint16()> relayDelay; // seconds, of the last saved batch
};

// How "Restart App" brings the relay back.
struct RestartPlan {
    enum class Way {
        DeferLaunch,    // start the launcher detached; it starts the relay once this one ended
        ServiceManager, // end with RestartExitStatus: the service manager starts the relay again
    };
    Way way = Way::DeferLaunch;
    QString launcher;              // the deferlaunch file (DeferLaunch only)
    QStringList launcherArguments; // see deferLaunchArguments()
};

// The relay's row in xlogAppStatus and the remote commands an administrator leaves in it.
// Each write reports version, clocks, mode and last batch, and takes up a command found in
// strMode: it acknowledges it in the same save and carries it out after.
class AppStatus : public QObject {
    Q_OBJECT
public:
    // The exit status that asks the service manager to start the relay again.
    static constexpr int RestartExitStatus = 75;
    // What Read Value answers for a password or code.
    static QString secretRefusal() { return QStringLiteral("Refused: a secret setting"); }
    // How a Write Value answer that refused the request begins (the reason follows).
    static QString writeRefusedPrefix() { return QStringLiteral("Write Value refused: "); }

    // Every reference must outlive this object.
    AppStatus(AppContext& context, Database& target, CommandRunner& runner,
              SystemClockSetter& clockSetter, StatusFigures figures, RestartPlan restart);

    void LogAppStatus(StatusWrite type, const QString& mode);
    // The command the latest write took up and that ends the program (1 to 4); 0 otherwise.
    qint16 PendingCommand() const { return m_pendingCommand; }

signals:
    // "Shutdown App" or "Restart App": close the program in order, then end with exitStatus.
    void closeRequested(int exitStatus);

private:
    StatusRowKey rowKey() const;
    QString takeUpCommand(const QString& storedMode);
    void carryOutCommand(const QString& acknowledgment);
    // Sets the clock from the server; a refusal across UTC offsets goes to the event box and
    // fails a remote request.
    void syncClockSaying(const QString& acknowledgment);
    void runSystemCommand(const QString& commandLine, const QString& acknowledgment);
    void restartApp(const QString& acknowledgment);
    void carryOutReadValue(const QString& acknowledgment);
    void WriteValue(const QString& acknowledgment);
    void answer(const QString& acknowledgment, const QString& text);
    void reportCommandFailed(const QString& acknowledgment, const QString& why);
    void report(const QString& description);

    AppContext& m_context;
    Database& m_target;
    CommandRunner& m_runner;
    SystemClockSetter& m_clockSetter;
    StatusFigures m_figures;
    RestartPlan m_restart;
    qint16 m_pendingCommand = 0;
    QString m_request;     // strRecent as the latest write found it
    QString m_syncRefusal; // the clock sync's refusal last said in the event box
};

// The version text of the status row: major.minor, and .revision when that is not 0.
QString statusVersionText();

} // namespace tqc
