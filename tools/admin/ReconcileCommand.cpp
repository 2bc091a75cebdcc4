/*
 * Runs the read-only reconcile subcommand. It parses and checks the options, works out the window
 * start, loads the settings from the program folder, opens the central and source databases in
 * read-only transactions and hands both to reconcile() with a progress callback. The result is
 * printed as the report, optionally written as CSV, and turned into the exit status. Options is
 * shared by asksForReconcile and runReconcileCommand so both accept the same option set.
 */
#include "ReconcileCommand.h"

#include "ReconcileReport.h"
#include "Reconciler.h"
#include "control/RelayServices.h"
#include "db/ConnectionParameters.h"
#include "db/Database.h"
#include "log/DiagnosticLogs.h"
#include "platform/Clock.h"
#include "platform/ProgramCommandLine.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLoader.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <optional>

namespace tqc {

namespace {

// Exit statuses. Usage covers bad options and a missing settings file; Unreadable covers a
// database that will not open and a failed reconcile.
enum ReconcileStatus { AllAccounted = 0, NeedsAttention = 1, Usage = 2, Unreadable = 3 };

constexpr int DefaultDays = 1;
// Upper bound for --days; larger values are a usage error.
constexpr int MostDays = 3660;
// A run that takes longer than this shows how far it is.
constexpr qint64 QuietMilliseconds = 2000;

int fail(const QString& message, int status) {
    std::fprintf(stderr, "tqc-admin reconcile: %s\n", qPrintable(message));
    return status;
}

struct Options {
    QCommandLineOption folder{QStringLiteral("folder"),
                              QStringLiteral("Program folder with TravenorQC.ini."),
                              QStringLiteral("dir")};
    QCommandLineOption since{QStringLiteral("since"),
                             QStringLiteral("Samples stamped from this date (yyyy-MM-dd) or "
                                            "date-time (yyyy-MM-dd HH:mm:ss) on."),
                             QStringLiteral("date")};
    QCommandLineOption days{
        QStringLiteral("days"),
        QStringLiteral("Samples of the last N days (default %1).").arg(DefaultDays),
        QStringLiteral("n")};
    QCommandLineOption csv{QStringLiteral("csv"),
                           QStringLiteral("Write every sample's verdict to this CSV file."),
                           QStringLiteral("file")};
    QCommandLineOption values{QStringLiteral("values"),
                              QStringLiteral("Compare each relayed sample's values and "
                                             "statistics with the source.")};

    void addTo(QCommandLineParser& parser) const {
        parser.setApplicationDescription(QStringLiteral(
            "Tells for every source sample of the window what became of it in the central\n"
            "database: relayed once, missing, relayed more than once, deleted by validation,\n"
            "excluded, or held (no machine yet, data refused, in the future, older than the age\n"
            "limit). Reads only. Exit status: 0 nothing missing, relayed twice or different,\n"
            "1 something is, 2 usage, 3 a database could not be read.\n"
            "  tqc-admin [--folder DIR] reconcile [--since DATE|--days N] [--csv FILE] "
            "[--values]"));
        parser.addHelpOption();
        parser.addOptions({folder, since, days, csv, values});
    }
};

// An ISO date means that day's start. Otherwise the three date-time forms are tried in order: a
// space or a T between date and time, or no seconds. Anything else gives nullopt.
std::optional<QDateTime> sinceTime(const QString& text) {
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid())
        return day.startOfDay();
    for (const QString& form :
         {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
          QStringLiteral("yyyy-MM-dd HH:mm")}) {
        const QDateTime time = QDateTime::fromString(text, form);
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

// The progress line on standard error, shown only once a run has taken a while.
class ProgressLine {
public:
    ProgressLine() { m_clock.start(); }
    ~ProgressLine() {
        if (m_shown)
            std::fputc('\n', stderr);
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void report(qsizetype done, qsizetype total) {
        const qint64 elapsed = m_clock.elapsed();
        // Nothing is shown in the first two seconds, then at most one line per 500 ms; m_lastShown
        // starting at 0 lets the first report after two seconds through.
        if (elapsed < QuietMilliseconds || elapsed - m_lastShown < 500)
            return;
        m_lastShown = elapsed;
        m_shown = true;
        // The leading carriage return rewrites the same line, so progress updates in place; the
        // destructor later ends it with a line feed.
        std::fprintf(stderr, "\rreconcile: %lld of %lld samples", static_cast<long long>(done),
                     static_cast<long long>(total));
        std::fflush(stderr);
    }

private:
    QElapsedTimer m_clock;
    qint64 m_lastShown = 0;
    bool m_shown = false;
};

QString programFolder(const QCommandLineParser& parser, const Options& options) {
    if (parser.isSet(options.folder))
        return parser.value(options.folder);
    // The folder comes from --folder, else the ProgramFolderVariable environment variable, else
    // the current directory; an empty variable counts as unset.
    const QString fromEnvironment = qEnvironmentVariable(ProgramFolderVariable);
    return fromEnvironment.isEmpty() ? QDir::currentPath() : fromEnvironment;
}

} // namespace

bool asksForReconcile(const QStringList& arguments) {
    QCommandLineParser parser;
    Options().addTo(parser);
    // Parse errors are ignored here and only the first positional word matters; registering the
    // options keeps a value such as DIR after --folder from being taken as that word.
    parser.parse(arguments);
    return parser.positionalArguments().value(0) == QLatin1String("reconcile");
}

bool openForReading(Database& db, const ConnectionParameters& spec) {
    if (!db.open(spec))
        return false;
    // SQLite refuses every change to the file for the rest of the connection; PostgreSQL makes
    // the session's transactions READ ONLY, the one this opens included. SQL Server has no such
    // switch for a session: there the tool's statements are reads only.
    const auto readOnly = [&db]() -> std::optional<QString> {
        switch (db.engine()) {
        case Engine::Sqlite:
            return QStringLiteral("PRAGMA query_only = ON");
        case Engine::Postgres:
            return QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
        case Engine::SqlServer:
            break;
        }
        return std::nullopt;
    }();
    // On SQL Server nothing runs before begin(); on the other engines a failed switch to read-only
    // fails the open.
    return (!readOnly || db.exec(*readOnly)) && db.begin();
}

int runReconcileCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    const Options options;
    options.addTo(parser);
    if (!parser.parse(arguments))
        return fail(parser.errorText(), Usage);
    if (parser.isSet(QStringLiteral("help"))) {
        std::printf("%s", qPrintable(parser.helpText()));
        return AllAccounted;
    }
    // Once the options are taken, exactly the one word reconcile must remain.
    if (parser.positionalArguments() != QStringList{QStringLiteral("reconcile")})
        return fail(QStringLiteral("reconcile takes no other words"), Usage);
    if (parser.isSet(options.since) && parser.isSet(options.days))
        return fail(QStringLiteral("give --since or --days, not both"), Usage);

    const QDateTime now = systemClock().now();
    // Without --since or --days, the window is the last DefaultDays days up to now.
    QDateTime from = now.addDays(-DefaultDays);
    if (parser.isSet(options.since)) {
        const auto since = sinceTime(parser.value(options.since));
        if (!since)
            return fail(QStringLiteral("--since takes a date (yyyy-MM-dd) or a date-time "
                                       "(yyyy-MM-dd HH:mm:ss)"),
                        Usage);
        from = *since;
    } else if (parser.isSet(options.days)) {
        bool isNumber = false;
        const int days = parser.value(options.days).toInt(&isNumber);
        if (!isNumber || days < 1 || days > MostDays)
            return fail(QStringLiteral("--days takes a number of days from 1 to %1").arg(MostDays),
                        Usage);
        from = now.addDays(-days);
    }
    // Milliseconds are dropped so the window starts on a whole second, as source sample times are
    // truncated the same way: 10:00:00.750 becomes 10:00:00.
    from = from.addMSecs(-from.time().msec());

    const QString folder = programFolder(parser, options);
    const QString iniPath = settingsFilePath(folder);
    if (!QFileInfo(iniPath).isFile())
        return fail(QStringLiteral("no settings file: ") + iniPath, Usage);
    DiagnosticLogs logs(systemClock());
    Settings settings;
    GetSettings(iniPath, settings, logs);

    Database target;
    // The central database is opened before the source, so when both are unreadable only the
    // central one is reported.
    if (!openForReading(target, targetSpec(settings)))
        return fail(QStringLiteral("cannot read the central database: ") + target.firstErrorText(),
                    Unreadable);
    Database source;
    if (!openForReading(source, sourceSpec(settings)))
        return fail(QStringLiteral("cannot read the source: ") + source.firstErrorText(),
                    Unreadable);

    std::optional<Reconciliation> reconciliation;
    QString error;
    {
        // ProgressLine lives only in this block, so its destructor ends a shown progress line
        // before the rollbacks and the report.
        ProgressLine progress;
        const ReconcileRequest request{
            from, now, handledSamplesPath(folder), parser.isSet(options.values),
            [&progress](qsizetype done, qsizetype total) { progress.report(done, total); }};
        reconciliation = reconcile(source, target, settings, request, error);
    }
    // Both read transactions are rolled back whether or not reconcile succeeded.
    source.rollback();
    target.rollback();
    if (!reconciliation)
        return fail(error, Unreadable);

    // The report is printed and flushed before the CSV is tried, so it appears even when the CSV
    // write then fails with status 1.
    std::printf("%s", qPrintable(reconcileReportText(*reconciliation)));
    std::fflush(stdout);
    if (parser.isSet(options.csv)) {
        // QSaveFile writes to a temporary file and replaces FILE only on commit(), so a failed
        // write leaves an earlier file as it was.
        QSaveFile file(parser.value(options.csv));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reconcileCsv(*reconciliation).toUtf8()) < 0 || !file.commit())
            return fail(QStringLiteral("cannot write %1: %2")
                            .arg(parser.value(options.csv), file.errorString()),
                        NeedsAttention);
    }
    // A single verdict that isWrong accepts is enough for NeedsAttention.
    for (const SampleVerdict& verdict : reconciliation->samples) {
        if (isWrong(verdict))
            return NeedsAttention;
    }
    return AllAccounted;
}

} // namespace tqc
