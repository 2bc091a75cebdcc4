/*
 * Puts QProcess behind the command interface: detached starts from a program and argument list,
 * and Qt's quote-aware splitting of a command line.
 */
#include "platform/CommandRunner.h"

#include <QProcess>

namespace tqc {

bool ProcessCommandRunner::startDetached(const QString& program, const QStringList& arguments,
                                         QString& error) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (process.startDetached())
        return true;
    // `error` is only written on failure.
    error = process.errorString();
    return false;
}

QStringList splitCommandLine(const QString& commandLine) {
    return QProcess::splitCommand(commandLine);
}

} // namespace tqc
