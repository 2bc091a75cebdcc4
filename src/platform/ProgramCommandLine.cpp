/*
 * Turns the relay's arguments into a ProgramCommandLine: each call builds a parser with help,
 * version, --folder and the positional code, and the first case that applies wins: parse error,
 * help, version, then the folder choice. Help, version and errors come back as text in message
 * rather than being printed, and answer() later prints it and picks the exit status, so the caller
 * decides when to leave.
 */
#include "platform/ProgramCommandLine.h"

#include "platform/ProgramIdentity.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace tqc {

namespace {

// Relative names resolve against the working directory; from /home/op, "qc/../cfg/" becomes
// "/home/op/cfg".
QString absoluteFolder(const QString& folder) {
    return QDir::cleanPath(QDir(folder).absolutePath());
}

// The error first, named after the program as it was called, then the usage.
ProgramCommandLine usageError(const QString& error, const QString& calledAs,
                              const QCommandLineParser& parser) {
    ProgramCommandLine result;
    result.action = ProgramCommandLine::Action::UsageError;
    // The error line uses only the called name's file part: "/usr/bin/tqc" reads "tqc: <error>".
    result.message = QStringLiteral("%1: %2\n\n%3")
                         .arg(QFileInfo(calledAs).fileName(), error, parser.helpText());
    return result;
}

} // namespace

ProgramCommandLine readProgramCommandLine(const QStringList& arguments,
                                          const QString& executableFolder) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("%1: relays the samples of an instrument's database into the central QC "
                       "database.\nThe program folder holds TravenorQC.ini; it is the "
                       "executable's folder unless\n--folder or %2 names another.")
            .arg(programTitle(), QLatin1String(ProgramFolderVariable)));
    // Not addHelpOption(): its --help-all only works through process(), which exits itself.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption folder(
        QStringLiteral("folder"),
        QStringLiteral("Serve the program folder <dir> (default: %1, else the executable's "
                       "folder).")
            .arg(QLatin1String(ProgramFolderVariable)),
        QStringLiteral("dir"));
    parser.addOption(folder);
    parser.addPositionalArgument(QStringLiteral("/<code>"),
                                 QStringLiteral("The configuration code: opens the options at "
                                                "start."),
                                 QStringLiteral("[/<code>]"));

    // A parse error wins over every option; value(0) is empty if the list is.
    if (!parser.parse(arguments))
        return usageError(parser.errorText(), arguments.value(0), parser);

    ProgramCommandLine result;
    // Help is checked before version, so giving both shows the help.
    if (parser.isSet(help)) {
        result.action = ProgramCommandLine::Action::ShowHelp;
        result.message = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.action = ProgramCommandLine::Action::ShowVersion;
        result.message = QStringLiteral("%1 %2\n").arg(programTitle(), programVersionText());
        return result;
    }

    // --folder beats the variable; an empty variable counts as unset.
    QString named = qEnvironmentVariable(ProgramFolderVariable);
    if (parser.isSet(folder)) {
        named = parser.value(folder);
        // "--folder=" with nothing is refused, not taken as the default.
        if (named.isEmpty())
            return usageError(QStringLiteral("--folder needs a folder name."), arguments.value(0),
                              parser);
    }
    // Empty here means neither source named a folder, so the executable's folder is used.
    result.appFolder = absoluteFolder(named.isEmpty() ? executableFolder : named);
    result.lockFolder = result.appFolder;
    // Passed on unchecked; the caller tells which arguments are codes.
    result.codeArguments = parser.positionalArguments();
    return result;
}

int ProgramCommandLine::answer() const {
    Q_ASSERT(action != Action::Run);
    // Usage errors go to standard error with status 2; help and version go to standard output with
    // 0.
    const bool error = action == Action::UsageError;
    std::fputs(qPrintable(message), error ? stderr : stdout);
    return error ? 2 : 0;
}

} // namespace tqc
