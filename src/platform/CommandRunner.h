#pragma once

#include <QString>
#include <QStringList>

namespace tqc {

// Starts other programs. Always with an argument list, never through a shell, so no text from
// settings or from the central database can change what runs beyond the program and its
// arguments.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // Starts `program` detached from the relay, so that it outlives it; false (with the reason in
    // `error`) when it could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments,
                               QString& error) = 0;
};

// The real runner (QProcess::startDetached).
class ProcessCommandRunner final : public CommandRunner {
public:
    bool startDetached(const QString& program, const QStringList& arguments,
                       QString& error) override;
};

// A command line from the settings as a program and its arguments. Quotes group words as a shell
// would, but nothing else is interpreted: no variables, no redirection, no second command.
// Empty when the text holds no program.
QStringList splitCommandLine(const QString& commandLine);

} // namespace tqc
