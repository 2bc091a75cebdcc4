#include "app/Application.h"
#include "db/HangGuard.h"
#include "platform/DeferLaunch.h"
#include "platform/JournalStream.h"
#include "platform/LocalTimeZone.h"
#include "platform/ProgramCommandLine.h"
#include "platform/QtRemarkFilter.h"
#include "platform/ServiceNotifier.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QDir>

namespace {

// Without a display the relay runs on the offscreen platform; the window still exists, the
// operator reads the event lines on standard output.
void chooseOffscreenWithoutDisplay() {
    const bool noDisplay =
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (noDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool displayless() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// Under a service manager the relay restarts by ending with a failure status (the unit restarts
// it; a launcher of its own would be stopped with the unit). Otherwise the launcher starts it
// again with the same folder and arguments once this process has ended.
tqc::RestartPlan restartPlan(const tqc::ServiceNotifier& service, const QString& appFolder) {
    tqc::RestartPlan plan;
    if (service.isActive()) {
        plan.way = tqc::RestartPlan::Way::ServiceManager;
        return plan;
    }
    plan.launcher = tqc::findDeferLaunch(appFolder, QCoreApplication::applicationDirPath());
    plan.launcherArguments = tqc::deferLaunchArguments(
        QCoreApplication::applicationPid(), QDir::currentPath(),
        QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
    return plan;
}

} // namespace

int main(int argc, char* argv[]) {
    tqc::readLocalTimeZoneOnce();
    chooseOffscreenWithoutDisplay();
    tqc::installQtRemarkFilter();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Travenor QC"));

    const tqc::ProgramCommandLine commandLine = tqc::readProgramCommandLine(
        QCoreApplication::arguments(), QCoreApplication::applicationDirPath());
    if (commandLine.action != tqc::ProgramCommandLine::Action::Run)
        return commandLine.answer();
    tqc::ServiceNotifier service; // started as a service: ready, status, stopping, keep-alives

    tqc::AppOptions options;
    options.appFolder = commandLine.appFolder;
    options.lockFolder = commandLine.lockFolder;
    options.headless = displayless();
    options.restart = restartPlan(service, commandLine.appFolder);
    const bool headless = options.headless;
    tqc::Application relay(std::move(options));
    QObject::connect(&relay.startup(), &tqc::StartupSequence::programEnding, &app,
                     [&service, &relay, headless](int exitCode) {
                         service.notifyStopping();
                         if (headless || tqc::writesToJournal(stdout))
                             tqc::writeLogLine(stdout, tqc::LogPriority::Notice,
                                               QStringLiteral("Travenor QC stopped: ") +
                                                   relay.startup().endReason());
                         QCoreApplication::exit(exitCode != 0 ? exitCode
                                                              : relay.remoteExitStatus());
                     });
    QObject::connect(&relay.startup(), &tqc::StartupSequence::collectionControlEnabled, &service,
                     [&service](bool enabled) {
                         if (enabled) // the delayed start-up is over
                             service.notifyReady();
                     });
    QObject::connect(&relay.context().events, &tqc::EventBox::eventWritten, &service,
                     &tqc::ServiceNotifier::notifyStatus);
    if (!relay.loadAtStart(commandLine.codeArguments))
        return relay.exitCode();
    relay.window().show();
    // Headless these are the way to stop the relay: they close it in order, like the window does.
    // A call blocked on a hung server is cut short first, or the loop would never see the close.
    tqc::TerminationSignals terminationSignals(&tqc::cutWatchedCallsSoon);
    QObject::connect(&terminationSignals, &tqc::TerminationSignals::received, &relay.window(),
                     [&relay] { relay.window().closeFor(tqc::CloseSource::TerminationSignal); });
    return app.exec();
}
