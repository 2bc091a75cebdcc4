#include "HeadlessProgram.h"

namespace tqc {

HeadlessProgram::HeadlessProgram()
    : environment(QProcessEnvironment::systemEnvironment()) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // The exit status is what these tests look at; leaks are the in-process tests' business.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
}

bool HeadlessProgram::start(const QStringList& arguments) {
    m_process.setProcessEnvironment(environment);
    m_process.start(QStringLiteral(TQC_APP_EXECUTABLE), arguments);
    return m_process.waitForStarted();
}

int HeadlessProgram::waitForExit() {
    if (!m_process.waitForFinished(60000) || m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}

} // namespace tqc
