// tqc-demo-instrument: stands in for a KC station, appending one completed sample of random rod
// values to a KC source database every few seconds until stopped.

#include "DemoInstrument.h"
#include "db/Database.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <random>

using namespace tqc;

namespace {

// SIGINT and SIGTERM are taken by sigtimedwait between samples instead of by a handler, so a stop
// never lands in the middle of a sample. Done before anything can start a thread, which would
// inherit the mask. A shell starts background jobs with SIGINT ignored: restore the default so
// the signal is delivered at all.
sigset_t blockStopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : {SIGINT, SIGTERM}) {
        std::signal(signal, SIG_DFL);
        sigaddset(&stops, signal);
    }
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    return stops;
}

// Waits up to `seconds`; true when a stop signal came (or was already pending).
bool stopRequested(const sigset_t& stops, int seconds) {
    const timespec wait{seconds, 0};
    int taken;
    while ((taken = sigtimedwait(&stops, nullptr, &wait)) < 0 && errno == EINTR) {
    }
    return taken > 0;
}

int fail(const QString& message) {
    std::fprintf(stderr, "tqc-demo-instrument: %s\n", qPrintable(message));
    return 1;
}

bool readCount(const QCommandLineParser& parser, const QCommandLineOption& option, int& out) {
    bool ok = false;
    out = parser.value(option).toInt(&ok);
    return ok && out >= 0;
}

void printSample(const QDateTime& time, qint32 sampleNumber, const QList<demo::RodValues>& rods) {
    QString line = QStringLiteral("%1  sample %2  %3  %4 rods")
                       .arg(dateTimeToDb(time))
                       .arg(sampleNumber)
                       .arg(QLatin1String(demo::Machine))
                       .arg(rods.size());
    for (std::size_t i = 0; i < demo::Measures.size(); ++i) {
        const demo::Measure& measure = demo::Measures[i];
        line += QStringLiteral("  %1 %2")
                    .arg(QLatin1String(measure.column))
                    .arg(demo::meanOf(rods, i), 0, 'f', measure.decimals);
    }
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout); // the log file shows each sample as it is written
}

} // namespace

int main(int argc, char* argv[]) {
    const sigset_t stops = blockStopSignals();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tqc-demo-instrument"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Appends one completed KC sample (20 rods of random values around the nominals) to\n"
        "SOURCE every few seconds, time-stamped now, until SIGINT or SIGTERM."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("source"),
                                 QStringLiteral("An existing KC source database (SQLite file)."));
    const QCommandLineOption every(
        QStringLiteral("every"),
        QStringLiteral("Seconds between two samples (default 20). Samples "
                       "stamped in the same second look like one "
                       "sample to the relay's duplicate test."),
        QStringLiteral("seconds"), QStringLiteral("20"));
    const QCommandLineOption count(QStringLiteral("count"),
                                   QStringLiteral("Stop after N samples (default 0: never)."),
                                   QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the random values (default: random)."),
                                  QStringLiteral("n"));
    parser.addOptions({every, count, seed});
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    int everySeconds = 0;
    int samples = 0;
    if (args.size() != 1 || !readCount(parser, every, everySeconds) ||
        !readCount(parser, count, samples)) {
        std::fprintf(stderr, "tqc-demo-instrument: expected SOURCE and whole numbers >= 0\n\n%s",
                     qPrintable(parser.helpText()));
        return 2;
    }
    bool seedOk = true;
    const quint32 seedValue =
        parser.isSet(seed) ? parser.value(seed).toUInt(&seedOk) : std::random_device{}();
    if (!seedOk)
        return fail(QStringLiteral("--seed needs a whole number"));

    const QString path = args.at(0);
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("the source database %1 does not exist (tqc-demo-seed or "
                                   "tqc-createdb source KC FILE creates it)")
                        .arg(path));
    ConnectionParameters spec;
    spec.databaseName = path;
    Database db;
    if (!db.open(spec))
        return fail(QStringLiteral("cannot open %1: %2").arg(path, db.firstErrorText()));
    // A demo folder made before the rod columns took the station's names cannot take samples.
    const QStringList rodColumns =
        db.tableColumns(QStringLiteral("RodData")).value_or(QStringList());
    for (const demo::Measure& measure : demo::Measures)
        if (!rodColumns.contains(QLatin1String(measure.column)))
            return fail(QStringLiteral("%1 has no rod column %2 (an older layout): delete the demo "
                                       "folder to start afresh")
                            .arg(path, QLatin1String(measure.column)));

    std::printf("writing a sample to %s every %d s (seed %u)\n", qPrintable(path), everySeconds,
                seedValue);
    std::fflush(stdout);
    demo::RodGenerator generator(seedValue);
    int written = 0;
    do {
        const QDateTime now = QDateTime::currentDateTime();
        const QList<demo::RodValues> rods = generator.nextSample();
        const auto sampleNumber = demo::appendKcSample(db, now, rods);
        if (!sampleNumber)
            return fail(
                QStringLiteral("cannot write a sample to %1: %2").arg(path, db.firstErrorText()));
        printSample(now, *sampleNumber, rods);
        ++written;
    } while ((samples == 0 || written < samples) && !stopRequested(stops, everySeconds));
    std::printf("stopped after %d samples\n", written);
    return 0;
}
