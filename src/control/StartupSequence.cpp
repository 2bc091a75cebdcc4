#include "control/StartupSequence.h"

#include "control/AppContext.h"
#include "control/AppSteps.h"
#include "control/CollectionControl.h"
#include "control/SetupAccess.h"
#include "db/Connections.h"
#include "db/HangGuard.h"
#include "history/StartupEventLog.h"
#include "platform/ProgramIdentity.h"
#include "platform/UserPrompt.h"
#include "settings/SettingsCheck.h"
#include "settings/SettingsFileIo.h"
#include "settings/SettingsLoader.h"
#include "source/SourceType.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <filesystem>
#include <utility>

namespace tqc {

namespace {
constexpr int AlreadyRunningMessageMs = 4000;
constexpr int ExitRefused = 1;
} // namespace

StartupSequence::StartupSequence(AppContext& context, Connections& connections,
                                 CollectionControl& collection, SetupAccess& setup, AppSteps& steps,
                                 UserPrompt& prompt, SystemMessageFn systemMessage,
                                 const TimerIntervals& intervals, const QString& lockFolder,
                                 QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_connections(connections)
    , m_collection(collection)
    , m_setup(setup)
    , m_steps(steps)
    , m_prompt(prompt)
    , m_systemMessage(std::move(systemMessage))
    , m_intervals(intervals)
    , m_instanceLock(lockFolder) {
    m_tmrBootDelay.setObjectName(QStringLiteral("tmrBootDelay"));
    m_tmrStartup.setObjectName(QStringLiteral("tmrStartup"));
    m_tmrStartup.setInterval(intervals.startup);
    connect(&m_tmrBootDelay, &QTimer::timeout, this, &StartupSequence::bootDelayTick);
    connect(&m_tmrStartup, &QTimer::timeout, this, &StartupSequence::delayedStartup);
    connect(&m_setup, &SetupAccess::closeCodeAccepted, this,
            [this] { endProgram(0, QStringLiteral("the close code was entered")); });
    connect(&m_collection, &CollectionControl::cycleEnded, this,
            &StartupSequence::carryOutDeferredClose);
}

bool StartupSequence::configCodeGiven(const QStringList& arguments, const QString& configCode) {
    const QString commandLine = arguments.join(QLatin1Char(' ')).trimmed().toLower();
    const QString code = configCode.toLower();
    if (code.isEmpty())
        return false;
    // The command line's first "c" stands for the code's first "c" (so another "c" before the
    // code hides it); a code without a "c" is placed the same way by its first letter.
    const QChar anchorLetter = code.contains(QLatin1Char('c')) ? QChar(u'c') : code.front();
    const qsizetype anchor = commandLine.indexOf(anchorLetter);
    const qsizetype codeAnchor = code.indexOf(anchorLetter);
    if (anchor < 0 || codeAnchor < 0 || anchor < codeAnchor)
        return false;
    return commandLine.mid(anchor - codeAnchor, code.size()) == code;
}

std::optional<QString> StartupSequence::settingsFileRefusal() const {
    const QString path = m_context.iniPath();
    const QString shown = QDir::toNativeSeparators(path);
    const QString notFound =
        QStringLiteral("Program initialization file cannot be found.\n") + shown;
    if (!QFileInfo::exists(path))
        return notFound;
    QByteArray content;
    // Read here, not only by the settings reader: that one takes an unreadable file for an empty
    // one and every key for its default.
    if (const int error = readWholeFile(path, content); error != 0)
        return QStringLiteral("Program initialization file cannot be read.\n") + shown +
               QStringLiteral("\n") + QString::fromLocal8Bit(std::strerror(error));
    // A byte-order mark alone is an empty file written by an editor.
    if (content.isEmpty() || content == QByteArrayLiteral("\xEF\xBB\xBF"))
        return notFound;
    return std::nullopt;
}

void StartupSequence::readSettings() {
    const QList<SettingFault> faults =
        GetSettings(m_context.iniPath(), m_context.settings, m_context.logs);
    m_settingsProblems = checkSettings(m_context.settings, faults, sourceTypeCodes());
    emit settingsApplied();
}

void StartupSequence::reportSettingsProblems() {
    for (const QString& problem : std::as_const(m_settingsProblems)) {
        m_context.events.appendEventLine(SettingsProblemPrefix + problem);
        m_context.logs.reportError(QStringLiteral("basMod1"), QStringLiteral("GetSettings"), 0,
                                   programTitle(), QStringLiteral("0"), problem);
    }
    if (!m_settingsProblems.isEmpty())
        emit settingsProblemsFound(m_settingsProblems);
}

bool StartupSequence::loadAtStart(const QStringList& arguments) {
    if (const std::optional<QString> refusal = settingsFileRefusal()) {
        m_prompt.inform(*refusal);
        m_exitCode = ExitRefused;
        return false;
    }
    m_context.StartDate = m_context.clock.now();
    closeSettingsFileToOthers();
    readSettings();

    // The code is a setting now, so it is compared once the settings file has been read.
    if (configCodeGiven(arguments, m_context.settings.misc.ConfigCode)) {
        m_context.ConfigMode = true;
        m_steps.ShowOptionsDialog();
        m_exitCode = 0;
        return false;
    }

    if (!m_context.settings.misc.xAllowMI && !m_instanceLock.tryAcquire()) {
        // A copy already running is told briefly; a lock that cannot be made stays on screen
        // with its reason until the operator has read it.
        if (!m_instanceLock.heldByAnother())
            m_prompt.inform(m_instanceLock.refusal(), {}, PromptIcon::Exclamation);
        else if (m_systemMessage)
            m_systemMessage(m_instanceLock.refusal(), AlreadyRunningMessageMs);
        m_exitCode = ExitRefused;
        return false;
    }

    replaceSourceWithCleanCopy();

    // The full delay: DelayPoll seconds whatever their number, said at once so that a long one
    // is not taken for a hang.
    const int delay = qMax<int>(0, m_context.settings.misc.DelayPoll);
    m_tmrBootDelay.setInterval(delay * m_intervals.bootDelayUnit);
    m_tmrBootDelay.start();
    if (delay > 0)
        m_context.events.setEventText(
            QStringLiteral("Start-up delay: data collection begins in %1 seconds").arg(delay));
    return true;
}

void StartupSequence::closeSettingsFileToOthers() {
    const QString path = QDir::toNativeSeparators(m_context.iniPath());
    const PermissionTightening done = closeToOthers(m_context.iniPath());
    const auto mode = [](unsigned bits) {
        return QStringLiteral("%1").arg(bits, 4, 8, QLatin1Char('0'));
    };
    switch (done.outcome) {
    case PermissionTightening::Outcome::AlreadyClosed:
        return;
    case PermissionTightening::Outcome::Tightened:
        m_context.events.appendEventLine(
            QStringLiteral(
                "Settings file %1 was open to others (mode %2): now %3, its owner's only")
                .arg(path, mode(done.oldMode), mode(done.newMode)));
        return;
    case PermissionTightening::Outcome::NotOwned:
        m_context.events.appendEventLine(
            QStringLiteral("Settings file %1 is open to others (mode %2) and belongs to another "
                           "user: close it with chmod 600")
                .arg(path, mode(done.oldMode)));
        return;
    case PermissionTightening::Outcome::Failed:
        m_context.events.appendEventLine(
            QStringLiteral("Settings file %1 is open to others (mode %2) and could not be closed: "
                           "%3")
                .arg(path, mode(done.oldMode), QString::fromLocal8Bit(std::strerror(done.error))));
        return;
    }
}

void StartupSequence::replaceSourceWithCleanCopy() {
    const Settings& settings = m_context.settings;
    if (!settings.connections.dbClean || settings.connections.dbCleanSource.trimmed().isEmpty())
        return;
    const auto path = [](const QString& name) {
        return std::filesystem::path(QFile::encodeName(name).toStdString());
    };
    std::error_code error;
    std::filesystem::copy_file(path(settings.connections.dbCleanSource),
                               path(settings.connections.dbSourceFile),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        m_prompt.inform(QString::fromStdString(error.message()));
}

void StartupSequence::bootDelayTick() {
    if (m_context.ConfigMode)
        return;
    m_context.workstation = workstationInfo();
    m_startupPanelShown = false;
    emit startupPanelHidden();
    m_tmrStartup.start();
    m_tmrBootDelay.stop();
    if (m_context.settings.misc.AutoMinimize)
        emit minimizeRequested();
}

void StartupSequence::delayedStartup() {
    // Runs once per start: a dialog of one of the steps must not let a second run begin.
    m_tmrStartup.stop();

    readSettings();
    m_steps.SetSecurity();
    m_steps.SetSourceTypeStrings();

    m_connections.OpenSource();
    m_connections.connectTarget();
    m_connections.CheckConnections();
    if (m_connections.connectionsOk()) {
        m_steps.GetSysDefaults();
        GetSystemSettings(m_connections.targetConnection(), m_context.logs, m_context.system);
        m_steps.LogAppStatus(StatusWrite::Startup, QStringLiteral("Startup"));
        if (m_context.system.LogStartupEvents)
            LogEventStartup(m_connections.targetConnection(), m_context.logs, m_context.workstation,
                            m_context.screenSize, QStringLiteral("AutoStart"),
                            m_context.clock.now());
    }
    if (m_connections.targetConnection().isOpen())
        m_steps.UpdateHistory();

    m_collection.startStatusTimers();
    if (m_connections.connectionsOk())
        m_context.events.setEventText(QStringLiteral("Awaiting data collection start"));

    emit collectionControlEnabled(true);
    if (m_context.settings.collection.PollEnable)
        m_collection.setCollectionOn(true);
    // Said after the collection's own line, which replaces the event box's text.
    reportSettingsProblems();
    if (!m_connections.connectionsOk())
        m_context.events.appendEventLine(NotConnectedLine);
}

void StartupSequence::optionsSaved(const MiscSettings& saved) {
    MiscSettings& misc = m_context.settings.misc;
    misc.DebugWindow = saved.DebugWindow;
    misc.SyncLocalDT = saved.SyncLocalDT;
    misc.xAllowMI = saved.xAllowMI;
    m_context.logs.setEnabled(misc.DebugWindow);
    emit immediateSettingsApplied();
    if (!m_ending && !m_context.ConfigMode)
        m_tmrStartup.start();
}

void StartupSequence::fileLoadingSettingsSaved() {
    readDataFileLoadingSettings(m_context.iniPath(), m_context.settings);
    emit immediateSettingsApplied();
}

bool StartupSequence::requestClose(CloseSource source) {
    if (m_ending)
        return true;
    const qint16 pendingCommand = m_steps.PendingCommand();
    if (pendingCommand <= 0 && m_context.settings.misc.RequirePasscode &&
        source == CloseSource::Window) {
        m_setup.showPanel(SetupAccess::Purpose::CloseApplication);
        return false;
    }
    // The scan lets pending events through between samples: closing there would leave it
    // working on closed connections. The scan ends after the sample in hand instead, and the
    // close follows the cycle's end.
    if (m_collection.cycleRunning()) {
        if (!m_deferredClose || source == CloseSource::TerminationSignal)
            m_deferredClose = source;
        // The rest of the cycle must not wait on a hung server.
        cutWatchedCallsSoon();
        m_collection.requestCycleStop();
        return false;
    }
    if (pendingCommand > 0) {
        // A remote command closes the program: no status row, no event-log row.
        m_collection.setCollectionOn(false);
        shutDown(QStringLiteral("remote command"));
        return true;
    }
    m_steps.LogAppStatus(StatusWrite::Shutdown, QString());
    LogEventStartup(m_connections.targetConnection(), m_context.logs, m_context.workstation,
                    m_context.screenSize, QStringLiteral("Shutdown"), m_context.clock.now());
    shutDown(source == CloseSource::TerminationSignal ? QStringLiteral("termination signal")
                                                      : QStringLiteral("window closed"));
    return true;
}

void StartupSequence::carryOutDeferredClose() {
    if (const std::optional<CloseSource> source = std::exchange(m_deferredClose, std::nullopt))
        emit deferredCloseDue(*source);
}

void StartupSequence::shutDown(const QString& reason) {
    // A file with settings that cannot work is left as its author wrote it.
    if (m_settingsProblems.isEmpty())
        m_steps.SaveSettings();
    m_connections.closeTarget();
    m_connections.closeSource();
    endProgram(0, reason);
}

void StartupSequence::endProgram(int exitCode, const QString& reason) {
    m_ending = true;
    m_exitCode = exitCode;
    m_endReason = reason;
    m_tmrBootDelay.stop();
    m_tmrStartup.stop();
    m_collection.stopAllTimers();
    emit programEnding(exitCode);
}

void StartupSequence::armConfigGesture() {
    if (m_startupPanelShown)
        m_gestureArmed = true;
}

void StartupSequence::sourceStatusClicked() {
    // The gesture stays armed for the whole run, so it meets a running collection as the
    // Options menu does.
    if (!m_gestureArmed || m_setup.refusedWhileCollecting())
        return;
    m_context.ConfigMode = true;
    emit startupCaptionChanged(QStringLiteral("Configuration Mode Active"));
    m_tmrBootDelay.stop();
    // The relay rests while its settings are being rewritten; the program ends afterwards.
    m_tmrStartup.stop();
    m_collection.stopAllTimers();
    m_steps.ShowOptionsDialog();
    endProgram(0, QStringLiteral("configuration mode ended"));
}

} // namespace tqc
