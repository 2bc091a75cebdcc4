#include "app/Application.h"
#include "platform/TerminationSignals.h"

#include <QApplication>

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

} // namespace

int main(int argc, char* argv[]) {
    chooseOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Travenor QC"));

    tqc::AppOptions options;
    options.appFolder = QCoreApplication::applicationDirPath();
    options.headless = displayless();
    tqc::Application relay(std::move(options));
    QObject::connect(&relay.startup(), &tqc::StartupSequence::programEnding, &app,
                     [](int exitCode) { QCoreApplication::exit(exitCode); });
    if (!relay.Load(QCoreApplication::arguments().mid(1)))
        return relay.exitCode();
    relay.window().show();
    // Headless these are the way to stop the relay: they close it in order, like the window does.
    tqc::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &tqc::TerminationSignals::received, &relay.window(),
                     [&relay] { relay.window().closeFor(tqc::CloseSource::TerminationSignal); });
    return app.exec();
}
