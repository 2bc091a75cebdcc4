#pragma once

#include <QProcess>
#include <QStringList>

namespace tqc {

// The built program (travenor-qc) started without a display, as a service starts it. Link
// tqc_test_support and add a dependency on travenor-qc to use it.
class HeadlessProgram {
public:
    HeadlessProgram();

    // Taken out of the program's environment before start().
    QProcessEnvironment environment;

    // Starts the program with arguments; false when it could not be started.
    bool start(const QStringList& arguments);
    // Waits until the program has ended; its exit status, or -1 when it did not end.
    int waitForExit();
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

} // namespace tqc
