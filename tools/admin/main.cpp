// tqc-admin: the administrator's view of the relays through the central database, with the
// connection settings of a relay's settings file.
//   tqc-admin list
//   tqc-admin send WORKSTATION DEVICE COMMAND [--section S --key K --default D | --value V]
//   tqc-admin check
//   tqc-admin sql --engine sqlserver|postgres|sqlite
//   tqc-admin serve [--listen HOST:PORT] [--allow-host NAME] [--allow-commands [--token-file F]]
//   tqc-admin reconcile [--since DATE|--days N] [--csv FILE] [--values]

#include "ConsoleServe.h"
#include "ReconcileCommand.h"
#include "RelayStatements.h"
#include "SiteCheck.h"
#include "StatusAdmin.h"
#include "db/ConnectionParameters.h"
#include "db/ServerTime.h"
#include "log/ControlEscape.h"
#include "log/DiagnosticLogs.h"
#include "platform/Clock.h"
#include "platform/ProgramCommandLine.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLoader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

using namespace tqc;

namespace {

// The values main returns as the process's exit status. The help text states the same numbers, so
// a change here must be made there as well.
enum ExitStatus { Success = 0, Failure = 1, Usage = 2, TimedOut = 3, Busy = 4 };

// Writes the message to standard error with the program's prefix and hands back status, so a
// caller reports and returns in one statement. Failure is the default for errors that are not
// usage mistakes.
int fail(const QString& message, int status = Failure) {
    std::fprintf(stderr, "tqc-admin: %s\n", qPrintable(message));
    return status;
}

// --folder wins over the environment variable named by ProgramFolderVariable, which wins over the
// current directory. A variable set to an empty text counts as unset.
QString programFolder(const QCommandLineParser& parser, const QCommandLineOption& folder) {
    if (parser.isSet(folder))
        return parser.value(folder);
    const QString fromEnvironment = qEnvironmentVariable(ProgramFolderVariable);
    return fromEnvironment.isEmpty() ? QDir::currentPath() : fromEnvironment;
}

// The status rows are read with the date GetServerDate reports for the target. An empty optional
// from listStatusRows means the query failed, and the database's last error is reported with exit
// status Failure.
int list(Database& target, DiagnosticLogs& logs) {
    const std::optional<QList<StatusLine>> lines =
        listStatusRows(target, GetServerDate(target, logs));
    if (!lines)
        return fail(QStringLiteral("cannot read the status rows: ") +
                    target.lastError().description);
    std::printf("%s", qPrintable(formatStatusLines(*lines)));
    return Success;
}

// Matching is exact and case-sensitive, so "SQLServer", or the empty value when --engine was not
// given, yields nullopt, which main turns into a usage error.
std::optional<Engine> engineNamed(const QString& name) {
    if (name == QLatin1String("sqlserver"))
        return Engine::SqlServer;
    if (name == QLatin1String("postgres"))
        return Engine::Postgres;
    if (name == QLatin1String("sqlite"))
        return Engine::Sqlite;
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tqc-admin"));
    // reconcile is dispatched before the parser below exists, because it takes options of its own
    // (--since, --days, --csv, --values) that this parser would reject as unknown.
    if (asksForReconcile(app.arguments()))
        return runReconcileCommand(app.arguments());

    QCommandLineParser parser;
    // %1 is filled from remoteCommandNames, so the command list in the help always matches the
    // names that send accepts.
    parser.setApplicationDescription(
        QStringLiteral(
            "Lists the Travenor QC relays that report to the central database and sends them\n"
            "remote commands. Actions:\n"
            "  list                             prints every relay's status row\n"
            "  send WORKSTATION DEVICE COMMAND  sends a relay a command and waits for its answer\n"
            "  check                            runs every kind of relay statement, then rolls "
            "back\n"
            "  sql --engine NAME                prints the relay's statement texts for an engine\n"
            "  serve                            runs the fleet console for a web browser\n"
            "  reconcile                        tells, sample by sample, what reached the central\n"
            "                                   database (reconcile --help for its options)\n"
            "COMMAND is one of: %1.\n"
            "Read Value needs --section, --key and --default; Write Value --section, --key\n"
            "and --value. The central database is the target of the settings file in the\n"
            "program folder. check exits 0 only when every statement passed. Exit status: 0\n"
            "done, 1 failed or refused, 2 usage, 3 no answer in time, 4 busy (another command\n"
            "still waits for the relay; nothing was sent).")
            .arg(remoteCommandNames().join(QStringLiteral(", "))));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("action"),
                                 QStringLiteral("list, send, check, sql, serve or reconcile"));
    const QCommandLineOption folder(QStringLiteral("folder"),
                                    QStringLiteral("Program folder with TravenorQC.ini (default: "
                                                   "TRAVENOR_QC_FOLDER, else the current one)."),
                                    QStringLiteral("dir"));
    const QCommandLineOption section(QStringLiteral("section"), QStringLiteral("Settings section."),
                                     QStringLiteral("name"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("Settings key."),
                                 QStringLiteral("name"));
    const QCommandLineOption fallback(QStringLiteral("default"),
                                      QStringLiteral("Read Value: answer when the key is absent."),
                                      QStringLiteral("text"));
    const QCommandLineOption value(QStringLiteral("value"),
                                   QStringLiteral("Write Value: the value to write."),
                                   QStringLiteral("text"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Seconds to wait for the answer (default 75: "
                                                    "the relay writes every 30 seconds)."),
                                     QStringLiteral("seconds"), QStringLiteral("75"));
    const QCommandLineOption engine(QStringLiteral("engine"),
                                    QStringLiteral("sql: sqlserver, postgres or sqlite."),
                                    QStringLiteral("name"));
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        QStringLiteral("serve: address and port of the fleet console (default %1).")
            .arg(DefaultConsoleAddress),
        QStringLiteral("host:port"), DefaultConsoleAddress);
    const QCommandLineOption allowCommands(
        QStringLiteral("allow-commands"),
        QStringLiteral("serve: let the console send remote commands, each with the token."));
    const QCommandLineOption tokenFile(
        QStringLiteral("token-file"),
        QStringLiteral("serve: file holding the command token (default: a new token, printed "
                       "at start)."),
        QStringLiteral("file"));
    const QCommandLineOption allowHost(
        QStringLiteral("allow-host"),
        QStringLiteral("serve: a further name the console answers to in the Host header, e.g. "
                       "this computer's DNS name (repeat for more; the listening address's own "
                       "names always work)."),
        QStringLiteral("name"));
    parser.addOptions({folder, section, key, fallback, value, timeout, engine, listen,
                       allowCommands, tokenFile, allowHost});
    // process handles --help itself and exits on an unknown option, so the code below only sees
    // options declared above.
    parser.process(app);

    // Each action needs an exact word count. For example, "send ws1 dev1" has three words, so
    // sending stays false and the usage error below is returned.
    const QStringList words = parser.positionalArguments();
    const bool listing = words.size() == 1 && words.first() == QLatin1String("list");
    const bool sending = words.size() == 4 && words.first() == QLatin1String("send");
    const bool checking = words.size() == 1 && words.first() == QLatin1String("check");
    const bool serving = words.size() == 1 && words.first() == QLatin1String("serve");
    // sql needs neither a settings file nor a database: it prints the statement texts and returns
    // before the program folder is looked up.
    if (words.size() == 1 && words.first() == QLatin1String("sql")) {
        const auto named = engineNamed(parser.value(engine));
        if (!named)
            return fail(QStringLiteral("sql needs --engine sqlserver, postgres or sqlite"), Usage);
        std::printf("%s", qPrintable(statementListing(*named, siteCheckStatements(*named))));
        return Success;
    }
    if (!listing && !sending && !checking && !serving)
        return fail(QStringLiteral("give \"list\", \"check\", \"sql --engine NAME\", \"serve\", "
                                   "\"reconcile\" or \"send WORKSTATION DEVICE COMMAND\""),
                    Usage);

    // request gets a value only for Read Value and Write Value. Its presence later decides whether
    // the answer's result text is printed.
    std::optional<QString> request;
    // command is empty for every action but send, so the Read Value and Write Value test below
    // cannot match for list, check or serve.
    const QString command = sending ? words.at(3) : QString();
    // Unknown names are refused before any connection is made. The typed name passes through
    // escapeControls before it is echoed to the terminal.
    if (sending && !remoteCommandNames().contains(command))
        return fail(QStringLiteral("unknown command \"%1\"").arg(escapeControls(command)), Usage);
    if (command == QLatin1String("Read Value") || command == QLatin1String("Write Value")) {
        const bool reading = command == QLatin1String("Read Value");
        // The third option is --default for Read Value and --value for Write Value. Its first name
        // goes into the message, e.g. "Write Value needs --section, --key and --value".
        const QCommandLineOption& third = reading ? fallback : value;
        if (!parser.isSet(section) || !parser.isSet(key) || !parser.isSet(third))
            return fail(command + QStringLiteral(" needs --section, --key and --") +
                            third.names().first(),
                        Usage);
        request =
            formatValueRequest({parser.value(section), parser.value(key), parser.value(third)},
                               reading ? ValueRequestKind::Read : ValueRequestKind::Write);
        if (!request)
            return fail(QStringLiteral("a part holds its own closing bracket"), Usage);
    }
    // --timeout is validated for list, check and serve too, although only send waits. Zero is
    // accepted; a non-number or a negative value is a usage error.
    bool validTimeout = false;
    const int seconds = parser.value(timeout).toInt(&validTimeout);
    if (!validTimeout || seconds < 0)
        return fail(QStringLiteral("--timeout takes a number of seconds"), Usage);

    // Every remaining action needs the settings file. serve gets only its path and returns before
    // the settings are loaded here.
    const QString iniPath = settingsFilePath(programFolder(parser, folder));
    if (!QFileInfo(iniPath).isFile())
        return fail(QStringLiteral("no settings file: ") + iniPath);
    if (serving)
        return runConsole({iniPath, parser.value(listen), parser.isSet(allowCommands),
                           parser.value(tokenFile), parser.values(allowHost)});
    DiagnosticLogs logs(systemClock());
    Settings settings;
    GetSettings(iniPath, settings, logs);
    // check gets the settings, not a connection, and returns before target below is opened. Each
    // line is flushed at once, so progress shows even when standard output is a pipe and therefore
    // fully buffered.
    if (checking)
        return runSiteCheck(settings, systemClock(),
                            [](const QString& line) {
                                std::printf("%s\n", qPrintable(line));
                                std::fflush(stdout);
                            })
                   ? Success
                   : Failure;
    Database target;
    // Only list and send reach this point. A failed open ends with Failure and the first error
    // text.
    if (!target.open(targetSpec(settings)))
        return fail(QStringLiteral("cannot connect to the central database: ") +
                    target.firstErrorText());
    if (listing)
        return list(target, logs);

    // send is the only action left here, and words 1 and 2 name the relay's status row.
    const StatusRowKey row{words.at(1), words.at(2)};
    const SendResult sent = sendRemoteCommand(target, row, command, request);
    // Busy means another command still waits for this relay and nothing was sent; it exits with 4
    // instead of 1.
    if (sent.outcome == SendResult::Outcome::Busy)
        return fail(sent.message, Busy);
    if (sent.outcome == SendResult::Outcome::Failed)
        return fail(sent.message);
    // Waiting for this command would always end in TimedOut, so success is reported as soon as it
    // has been sent.
    if (command == QLatin1String("Logout Admin")) { // recognised by the relay, never answered
        std::printf("%s sent\n", qPrintable(command));
        return Success;
    }
    // The limit handed to waitForAnswer is one more than --timeout (76 for the default 75), while
    // the timeout message still names the seconds given. The callback blocks this thread for one
    // second each time it is called.
    const RemoteAnswer answer =
        waitForAnswer(target, row, command, request, seconds + 1, [] { QThread::sleep(1); });
    switch (answer.outcome) {
    // No answer in the limit exits with 3. The workstation and device names are escaped, since
    // they come from the command line.
    case RemoteAnswer::Outcome::TimedOut:
        return fail(QStringLiteral("no answer from %1 / %2 within %3 seconds")
                        .arg(escapeControls(row.workstation), escapeControls(row.deviceCode))
                        .arg(seconds),
                    TimedOut);
    case RemoteAnswer::Outcome::Failed:
        // The mode is reported on failure; the result text is added only for Read Value and Write
        // Value, whose answers carry one.
        return fail(answer.mode +
                    (request ? QStringLiteral(": ") + escapeControls(answer.result) : QString()));
    case RemoteAnswer::Outcome::Done:
        break;
    }
    // On Done, the mode is printed on one line, and for a value request the escaped result follows
    // on a second line.
    std::printf("%s\n", qPrintable(answer.mode));
    if (request)
        std::printf("%s\n", qPrintable(escapeControls(answer.result)));
    return Success;
}
