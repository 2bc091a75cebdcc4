/*
 * Keeps this workstation's status row in the target database current and carries out remote
 * commands that an administrator leaves in its strMode column. LogAppStatus reads the row,
 * creating it when absent, and writes the version and the server and local times. It then writes
 * either the mode with batch figures or the acknowledgment of a recognised command, and checks
 * that the acknowledgment stuck before acting on it. takeUpCommand turns the stored text into a
 * code in m_pendingCommand, which carryOutCommand dispatches. Failures rewrite the row's "(Proc)"
 * as "(Error)". Read and Write Value take their request from the strRecent read beside the
 * command, kept in m_request.
 */
#include "control/AppStatus.h"

#include "control/AppContext.h"
#include "control/ValueRequest.h"
#include "db/Database.h"
#include "db/ServerTime.h"
#include "platform/CommandRunner.h"
#include "platform/UserPrompt.h"
#include "settings/IniFile.h"
#include "settings/RemoteSettingWrite.h"
#include "settings/SettingKeys.h"
#include "source/SourceType.h"

#include <QFileInfo>

#include <cstdlib>

namespace tqc {

namespace {

// received is the text left in strMode, acknowledgment is what replaces it once taken up, and code
// is the value m_pendingCommand takes.
struct RemoteCommand {
    const char* received;
    const char* acknowledgment; // null: recognised, nothing to do
    qint16 code;
};

// In the order they are compared; "Restart App" has its own launcher test.
constexpr RemoteCommand Commands[] = {
    {"Shutdown PC (xRem)", "Shutdown PC (Proc)", 1},
    {"Restart PC (xRem)", "Restart PC (Proc)", 2},
    {"Shutdown App (xRem)", "Shutdown App (Proc)", 3},
    {"Restart App (xRem)", "Restart App (Proc)", 4},
    {"Logout Admin (xRem)", nullptr, 0},
    {"Sync Local DT (xRem)", "Sync Local DT (Proc)", 6},
    {"Read Value (xRem)", "Read Value (Proc)", 7},
    {"Write Value (xRem)", "Write Value (Proc)", 8},
};
// A code outside the table that marks a restart refused for a missing or empty launcher;
// carryOutCommand does nothing for it.
constexpr qint16 LauncherMissing = 999;
constexpr qint16 SyncCommand = 6;

// Write Value answers in the row; the writer's failure text goes there instead of a message box.
class CapturedPrompt final : public UserPrompt {
public:
    void inform(const QString& text, const QString&, PromptIcon) override { told = text; }
    // Any question the writer asks is answered no.
    bool askYesNo(const QString&, const QString&) override { return false; }
    QString told;
};

// Codes 1 to 4 shut down or restart the PC or the program; only these stay pending after
// LogAppStatus returns.
bool endsProgram(qint16 code) {
    return code >= 1 && code <= 4;
}

} // namespace

QString statusVersionText() {
    QString text = QStringLiteral("%1.%2").arg(TQC_VERSION_MAJOR).arg(TQC_VERSION_MINOR);
    // The patch number is shown only when it is non-zero.
    if (TQC_VERSION_PATCH != 0)
        text += u'.' + QString::number(TQC_VERSION_PATCH);
    return text;
}

AppStatus::AppStatus(AppContext& context, Database& target, CommandRunner& runner,
                     SystemClockSetter& clockSetter, StatusFigures figures, RestartPlan restart)
    : m_context(context)
    , m_target(target)
    , m_runner(runner)
    , m_clockSetter(clockSetter)
    , m_figures(std::move(figures))
    , m_restart(std::move(restart)) {}

StatusRowKey AppStatus::rowKey() const {
    return {m_context.workstation.ComputerName, m_context.settings.mapping.DeviceCode};
}

// Logs the target's last error source and number with the given description.
void AppStatus::report(const QString& description) {
    const DbError& error = m_target.lastError();
    m_context.logs.reportError(QStringLiteral("Module"), QStringLiteral("LogAppStatus"), 0,
                               error.source, error.number, description);
}

void AppStatus::LogAppStatus(StatusWrite type, const QString& mode) {
    // Without a device code there is no row key, so nothing is written or carried out.
    if (m_context.settings.mapping.DeviceCode.isEmpty())
        return;
    // Cleared first so that only a command taken up by this write is acted on.
    m_pendingCommand = 0;
    const StatusRowKey key = rowKey();

    const std::optional<Rows> rows =
        selectStatusRow(m_target, key, QStringLiteral("strMode, strRecent, dtStartup"));
    if (!rows) {
        report(m_target.lastError().description);
        return;
    }
    // On an empty result the row is created below, and storedMode stays empty, so no command is
    // taken up.
    const bool existed = !rows->isEmpty();
    const QString storedMode =
        existed ? rows->first().value(QStringLiteral("strMode")).toString() : QString();
    // Read and Write Value serve the request that stood beside the command they take up.
    m_request = existed ? rows->first().value(QStringLiteral("strRecent")).toString() : QString();
    // dtStartup is written at startup and also whenever the row lacks it, such as a row created by
    // a later status write.
    const bool startupEmpty = !existed || rows->first().value(QStringLiteral("dtStartup")).isNull();
    if (!existed && !createStatusRow(m_target, key)) {
        report(m_target.lastError().description);
        return;
    }

    const QDateTime server = GetServerDate(m_target, m_context.logs);
    const QDateTime local = m_context.clock.now();
    QStringList columns{QStringLiteral("strVersion"), QStringLiteral("dtServer"),
                        QStringLiteral("dtLocal")};
    QVariantList values{statusVersionText(), server, local};
    if (type == StatusWrite::Startup || startupEmpty) {
        columns << QStringLiteral("dtStartup");
        values << m_context.StartDate;
    }

    // A new row holds no command. For an existing row, takeUpCommand sets m_pendingCommand and
    // returns the text that replaces strMode.
    const QString acknowledgment = existed ? takeUpCommand(storedMode) : QString();
    bool syncDue = false;
    columns << QStringLiteral("strMode");
    // With no command to acknowledge, strMode gets the mode, cut to 50 characters and trimmed,
    // along with the batch figures. A shutdown writes ShutdownRecent and zero speed and batch id.
    if (m_pendingCommand == 0) {
        const qint32 newestBatch = m_figures.newestBatchId();
        const bool shutdown = type == StatusWrite::Shutdown;
        values << mode.left(50).trimmed();
        columns << QStringLiteral("intType") << QStringLiteral("strRecent")
                << QStringLiteral("intSpd") << QStringLiteral("kcBatchID")
                << QStringLiteral("strLSF");
        values << 1
               << (shutdown ? QString::fromLatin1(ShutdownRecent)
                            : QStringLiteral("Last Batch ID: ") + QString::number(newestBatch))
               << (shutdown ? 0 : int(m_figures.relayDelay())) << (shutdown ? 0 : newestBatch);
        const bool syncWanted = m_context.settings.misc.SyncLocalDT;
        // strLSF reads "SET" while local clock syncing is on and is empty otherwise.
        values << (syncWanted ? QStringLiteral("SET") : QStringLiteral(""));
        const qint16 tolerance = m_context.system.SyncTolerance;
        // Sync falls due when the server and local times differ by more than the tolerance in
        // seconds, for example a 45-second gap against a tolerance of 30. It is never due at
        // startup, with a tolerance below 1, or with an implausible server date.
        syncDue = syncWanted && type != StatusWrite::Startup && tolerance >= 1 &&
                  isPlausibleServerDate(server) && std::llabs(server.secsTo(local)) > tolerance;
    } else {
        // Beside the times only strMode changes: the figures stay as last written while a command
        // is acknowledged.
        values << acknowledgment;
    }

    // Only while strMode still holds what was read: a command left meanwhile waits for the next
    // write instead of being overwritten unseen.
    if (!updateStatusRow(m_target, key, columns, values, storedMode)) {
        report(m_target.lastError().description);
        m_pendingCommand = 0;
    } else if (m_pendingCommand != 0) {
        // Reads strMode back; if anything other than the acknowledgment stands there, the command
        // is dropped.
        const std::optional<Rows> saved = selectStatusRow(m_target, key, QStringLiteral("strMode"));
        if (!saved || saved->isEmpty() ||
            saved->first().value(QStringLiteral("strMode")).toString() != acknowledgment)
            m_pendingCommand = 0; // not acknowledged: not carried out
    }

    // A due sync and a remote sync command share one step. A due sync only happens with no command
    // pending, so it carries an empty acknowledgment.
    if (syncDue || m_pendingCommand == SyncCommand)
        syncClockSaying(acknowledgment);
    // Called for every code; 0 and the others without a case do nothing.
    carryOutCommand(acknowledgment);
    // Only a command that ends the program lets the close skip the passcode and the status row.
    if (!endsProgram(m_pendingCommand))
        m_pendingCommand = 0;
}

// Compares strMode exactly with each received text in table order. A restart through a deferred
// launcher is refused before acknowledgment when the launcher is missing or empty, leaving
// "Restart App (Error)" in the row. "Logout Admin" matches but sets no code, so the row gets the
// mode as usual.
QString AppStatus::takeUpCommand(const QString& storedMode) {
    for (const RemoteCommand& command : Commands) {
        if (storedMode != QLatin1String(command.received))
            continue;
        if (command.code == 4 && m_restart.way == RestartPlan::Way::DeferLaunch) {
            const QFileInfo launcher(m_restart.launcher);
            if (!launcher.isFile() || launcher.size() == 0) {
                m_pendingCommand = LauncherMissing;
                return QStringLiteral("Restart App (Error)");
            }
        }
        if (!command.acknowledgment)
            return {};
        m_pendingCommand = command.code;
        return QLatin1String(command.acknowledgment);
    }
    return {};
}

void AppStatus::carryOutCommand(const QString& acknowledgment) {
    switch (m_pendingCommand) {
    case 1:
        runSystemCommand(m_context.settings.misc.ShutdownCommand, acknowledgment);
        break;
    case 2:
        runSystemCommand(m_context.settings.misc.RestartCommand, acknowledgment);
        break;
    case 3:
        // Closes with status 0.
        emit closeRequested(0);
        break;
    case 4:
        restartApp(acknowledgment);
        break;
    case 7:
        carryOutReadValue(acknowledgment);
        break;
    case 8:
        WriteValue(acknowledgment);
        break;
    default: // 0, 6 (served by the clock step) and 999
        break;
    }
}

// Success, or a failure with no refusal text, clears the remembered refusal, so that a later
// refusal is said again.
void AppStatus::syncClockSaying(const QString& acknowledgment) {
    QString refusal;
    if (syncClock(m_target, m_context.logs, m_clockSetter, m_context.clock, rowKey(), &refusal) ||
        refusal.isEmpty()) {
        m_syncRefusal.clear();
        return;
    }
    // Said once while it lasts, not at every status write; a remote request is answered.
    if (refusal != m_syncRefusal)
        m_context.events.appendEventLine(refusal);
    m_syncRefusal = refusal;
    if (m_pendingCommand == SyncCommand)
        reportCommandFailed(acknowledgment, refusal);
}

void AppStatus::runSystemCommand(const QString& commandLine, const QString& acknowledgment) {
    // The configured line is split into a program and its arguments and started detached; an empty
    // line reports "no command is configured".
    const QStringList words = splitCommandLine(commandLine);
    QString error = QStringLiteral("no command is configured");
    if (words.isEmpty() || !m_runner.startDetached(words.first(), words.mid(1), error))
        reportCommandFailed(acknowledgment, error);
}

void AppStatus::restartApp(const QString& acknowledgment) {
    // Under a service manager the program closes with RestartExitStatus. Otherwise the launcher is
    // started first, and the close with status 0 follows only when it started.
    if (m_restart.way == RestartPlan::Way::ServiceManager) {
        emit closeRequested(RestartExitStatus);
        return;
    }
    QString error;
    if (m_runner.startDetached(m_restart.launcher, m_restart.launcherArguments, error))
        emit closeRequested(0);
    else
        reportCommandFailed(acknowledgment, error);
}

void AppStatus::reportCommandFailed(const QString& acknowledgment, const QString& why) {
    // The administrator sees the failure instead of a "(Proc)" that never happened.
    QString failed = acknowledgment;
    failed.replace(QStringLiteral("(Proc)"), QStringLiteral("(Error)"));
    // The rewrite applies only while strMode still holds the acknowledgment.
    updateStatusRow(m_target, rowKey(), {QStringLiteral("strMode")}, {failed}, acknowledgment);
    m_context.logs.reportError(QStringLiteral("Module"), QStringLiteral("LogAppStatus"), 0,
                               acknowledgment, QStringLiteral("0"), why);
    // Cleared so a failed shutdown or restart is not treated at close as a command that ends the
    // program.
    m_pendingCommand = 0;
}

void AppStatus::carryOutReadValue(const QString& acknowledgment) {
    const ValueRequest request = parseValueRequest(m_request, ValueRequestKind::Read);
    // The look-up trims section and key, so a secret key is refused even with blanks around it,
    // while the file read gets them as sent.
    const SettingKey* known = findSettingKey(request.section.trimmed(), request.key.trimmed());
    const QString result =
        known && known->secret
            ? secretRefusal()
            : readIniValue(m_context.iniPath(), request.section, request.key, request.third);
    answer(acknowledgment, result);
}

void AppStatus::WriteValue(const QString& acknowledgment) {
    const ValueRequest request = parseValueRequest(m_request, ValueRequestKind::Write);
    // Taken as sent: a name with blanks around it is refused, not quietly mended.
    const QString& section = request.section;
    const QString& key = request.key;
    const QString iniPath = m_context.iniPath();
    QString failure;
    CapturedPrompt prompt;
    // A refusal from the remote write rules, judged on the file as it stands and on the source
    // type codes, stops the write before the file is touched. A writer failure brings the prompt's
    // captured text instead.
    if (const std::optional<QString> refusal = remoteWriteRefusal(
            readIniDocument(iniPath), section, key, request.third, sourceTypeCodes()))
        failure = writeRefusedPrefix() + *refusal;
    else if (!writeIniValue(iniPath, section, key, request.third, prompt))
        failure = QStringLiteral("Write Value failed: ") + prompt.told;
    if (failure.isEmpty()) {
        // No secret is writable from afar, so the value written is never one.
        answer(acknowledgment, request.third);
        return;
    }
    // Nothing was written: the row says so, and the message log keeps who asked for which key.
    updateStatusRow(m_target, rowKey(), {QStringLiteral("strMode"), QStringLiteral("strRecent")},
                    {QStringLiteral("Write Value (Error)"), failure}, acknowledgment);
    // The log entry names the key as "[section] key" and carries the failure text.
    m_context.logs.reportError(QStringLiteral("Module"), QStringLiteral("WriteValue"), 0,
                               u'[' + section + QStringLiteral("] ") + key, QStringLiteral("0"),
                               failure);
}

void AppStatus::answer(const QString& acknowledgment, const QString& text) {
    // Only while the row still holds this command's acknowledgment: a command left meanwhile
    // keeps its request.
    updateStatusRow(m_target, rowKey(), {QStringLiteral("strRecent")}, {text}, acknowledgment);
}

} // namespace tqc
