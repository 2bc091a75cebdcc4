#pragma once

#include <QString>
#include <QStringList>

namespace tqc {

// The environment variable that names the program folder when the command line does not.
inline constexpr char ProgramFolderVariable[] = "TRAVENOR_QC_FOLDER";

// What the relay's command line asks for, read once at start.
struct ProgramCommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, UsageError };
    Action action = Action::Run;
    // The help or version text (standard output), or the error (standard error).
    QString message;
    // The program folder (settings file, temporary files, deferlaunch): --folder, else
    // TRAVENOR_QC_FOLDER, else the executable's folder; absolute, without a trailing slash.
    QString appFolder;
    // The single-instance lock lives in the program folder: it guards the folder's settings and
    // databases, whoever runs the program on them.
    QString lockFolder;
    // Everything that is not an option, as given: where the configuration code "/<code>" stands.
    QStringList codeArguments;

    // Prints the message where it belongs and gives the exit status: 0 after the help or the
    // version, 2 after a usage error. Only for an action other than Run.
    int answer() const;
};

// Reads arguments (the program's name first, Qt's own options already taken out) against the
// executable's folder and TRAVENOR_QC_FOLDER.
ProgramCommandLine readProgramCommandLine(const QStringList& arguments,
                                          const QString& executableFolder);

} // namespace tqc
