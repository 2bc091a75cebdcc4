/*
 * Drives loading of the active folder. loadAllFiles checks the settings, moves changed failed
 * files back, lists the folder and drops any per-file state for names no longer there. It then
 * loads settled files in name order, skipping held ones, and an automatic pass may stop when its
 * slice is spent. load reads, checks, parses and stores one file, then archives or deletes it. A
 * file that fails goes to the failed folder through keepAsFailed; one that cannot be moved
 * anywhere is held until its look changes.
 */
#include "fileload/DataFileLoader.h"

#include "db/ErrorReport.h"
#include "fileload/DataFileCompleteness.h"
#include "fileload/DataFileParsers.h"
#include "fileload/DataFileText.h"
#include "fileload/FileDisposal.h"
#include "log/EventBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tqc {

namespace {

const QString Form = QStringLiteral("frmFileLoader");
const QString LoadFileProcedure = QStringLiteral("LoadFile");

} // namespace

// The eight values fill FileLoadSettings in declaration order, so `iniPath` lands in stationFile
// while sliceMs and incompleteLimitSeconds keep their defaults.
FileLoadSettings fileLoadSettingsFrom(const FileLoadingSettings& settings, const QString& iniPath) {
    return {settings.LayoutCode,
            settings.FileExtension,
            settings.ActiveFolder,
            settings.PostLoadOption,
            settings.ArchiveFolder,
            settings.StableSeconds,
            dayMonthOrderNamed(settings.DateOrder).value_or(DayMonthOrder::DayFirst),
            iniPath};
}

DataFileLoader::DataFileLoader(Database& source, EventBox& events, DiagnosticLogs& logs,
                               const Clock& clock)
    : m_source(source)
    , m_events(events)
    , m_logs(logs)
    , m_clock(clock) {}

QStringList DataFileLoader::dataFileNames(const QString& folder, const QString& extension) {
    return listDataFolder(folder, extension).dataFiles;
}

QString DataFileLoader::failedFolder(const FileLoadSettings& settings) {
    // cleanPath drops a trailing slash first, so both "/data/archive" and "/data/archive/" give
    // the parent "/data" and the failed folder "/data/failed".
    const QString base = settings.PostLoadOption == ArchiveLoadedFileOption
                             ? QFileInfo(QDir::cleanPath(settings.ArchiveFolder)).path()
                             : QDir::cleanPath(settings.ActiveFolder);
    return QDir(base).filePath(QStringLiteral("failed"));
}

std::optional<QString> DataFileLoader::configurationFault(const FileLoadSettings& settings) const {
    // The checks run in order and only the first fault found is returned, so the operator sees one
    // reason at a time.
    if (settings.LayoutCode != QLatin1String("SNUS") && settings.LayoutCode != QLatin1String("QTM"))
        return QStringLiteral("the file layout code \"%1\" is neither SNUS nor QTM")
            .arg(settings.LayoutCode);
    if (settings.FileExtension.isEmpty())
        return QStringLiteral("no file extension is set");
    if (!QFileInfo(settings.ActiveFolder).isDir())
        return QStringLiteral("the active folder %1 cannot be found").arg(settings.ActiveFolder);
    const QString active = QFileInfo(settings.ActiveFolder).canonicalFilePath();
    // Canonical paths resolve links and "..", so the same folder reached by another spelling is
    // still caught; a missing archive folder gives an empty path and never matches.
    if (settings.PostLoadOption == ArchiveLoadedFileOption &&
        QFileInfo(settings.ArchiveFolder).canonicalFilePath() == active)
        return QStringLiteral("the archive folder is the active folder");
    return std::nullopt;
}

bool DataFileLoader::usable(const FileLoadSettings& settings, LoadWay way) {
    const auto fault = configurationFault(settings);
    if (!fault) {
        // Cleared on success so that a fault which comes back after a good cycle is said again.
        m_notLoadingSaid.reset();
        return true;
    }
    // The polling cycle says it once, and again when the reason changes; asked by hand, always.
    if (way == LoadWay::ByHand || m_notLoadingSaid != fault)
        m_events.appendEventLine(FileLoadLines::notLoading(*fault));
    m_notLoadingSaid = fault;
    return false;
}

LoadReport DataFileLoader::loadAllFiles(const FileLoadSettings& settings, LoadWay way) {
    LoadReport report;
    if (!usable(settings, way))
        return report;
    // Done before listing, so files moved back from the failed folder are loaded in this same
    // pass.
    offerChangedFailures(settings);
    const DataFolderListing listing = listDataFolder(settings.ActiveFolder, settings.FileExtension);
    tellOddEntries(listing.oddEntries);
    const QDir active(settings.ActiveFolder);
    QSet<QString> present;
    for (const QString& name : listing.dataFiles)
        present.insert(active.filePath(name));
    // Pruning to the present names means a file that leaves the folder and later returns is
    // watched, announced and judged afresh.
    m_stability.keepOnly(present);
    m_incompleteSaid.intersect(present);
    for (auto held = m_held.begin(); held != m_held.end();)
        held = present.contains(held.key()) ? std::next(held) : m_held.erase(held);

    // Taken once, so every file's settledness is judged against the same moment.
    const QDateTime now = m_clock.now();
    const qint64 sliceStart = m_clock.elapsedMs();
    QStringList loaded;
    for (qsizetype i = 0; i < listing.dataFiles.size(); ++i) {
        const bool timeUp = m_clock.elapsedMs() - sliceStart >= settings.sliceMs;
        // An automatic pass stops only after at least one file was loaded or failed, so each cycle
        // makes progress. Files that are waiting or incomplete do not count toward that. With 10
        // files, if time is up at i = 3 after one load, left is 7.
        if (way == LoadWay::Automatic && timeUp && report.loaded + report.failed > 0) {
            report.left = listing.dataFiles.size() - i;
            break;
        }
        const QString& name = listing.dataFiles.at(i);
        const QString path = active.filePath(name);
        // A held file is skipped silently; hold already said why.
        if (isHeld(path))
            continue;
        if (!m_stability.isSettled(path, now, settings.StableSeconds)) {
            ++report.waiting;
            continue;
        }
        if (load(settings, name, way, report))
            loaded << name;
    }
    // Nothing is said when a pass loaded nothing and was not cut short.
    if (!loaded.isEmpty() || report.left > 0)
        m_events.appendEventLine(FileLoadLines::loaded(loaded, report.left));
    if (way == LoadWay::ByHand && report.waiting + report.incomplete > 0)
        m_events.appendEventLine(
            FileLoadLines::leftWaiting(report.waiting, report.incomplete, settings.StableSeconds));
    return report;
}

// Neither the held check nor settledness applies here: the named file is loaded at once.
LoadReport DataFileLoader::LoadFile(const FileLoadSettings& settings, const QString& strFileName) {
    LoadReport report;
    if (usable(settings, LoadWay::ByHand) && load(settings, strFileName, LoadWay::ByHand, report))
        m_events.appendEventLine(FileLoadLines::loaded({strFileName}, 0));
    return report;
}

void DataFileLoader::offerChangedFailures(const FileLoadSettings& settings) {
    for (const QString& path :
         m_failedWatch.changedFiles(failedFolder(settings), settings.FileExtension)) {
        QString why;
        // moveIntoFolder gives the file's new path, whose name may differ from the old one, and
        // that name is what the event line reports.
        const auto back = moveIntoFolder(path, settings.ActiveFolder, why);
        if (!back) {
            // Told once: it is watched again from how it looks now.
            m_failedWatch.kept(path, lookOf(path));
            reportFault(m_logs, Form, LoadFileProcedure,
                        QStringLiteral("%1 has changed but cannot be moved back to the active "
                                       "folder: %2")
                            .arg(path, why));
            continue;
        }
        m_failedWatch.forget(path);
        QFile::remove(failureNotePath(path));
        m_events.appendEventLine(FileLoadLines::offeredAgain(path, QFileInfo(*back).fileName()));
    }
}

void DataFileLoader::tellOddEntries(const QList<OddEntry>& entries) {
    QSet<QString> present;
    for (const OddEntry& entry : entries) {
        // Names are recorded before the check, and the set is replaced by this listing, so an
        // entry is said once while it stays and again if it vanishes and returns.
        present.insert(entry.name);
        if (!m_oddEntriesSaid.contains(entry.name))
            m_events.appendEventLine(FileLoadLines::notRegular(entry.name, entry.kind));
    }
    m_oddEntriesSaid = present;
}

bool DataFileLoader::load(const FileLoadSettings& settings, const QString& name, LoadWay way,
                          LoadReport& report) {
    const QString path = QDir(settings.ActiveFolder).filePath(name);
    if (!isRegularFile(path))
        return false; // taken away or replaced since the folder was listed: nothing to load
    // The procedure name is used only to label fault reports for this layout.
    const bool snus = settings.LayoutCode == QLatin1String("SNUS");
    const QString procedure =
        snus ? QStringLiteral("ProcessFile_SNUS") : QStringLiteral("ProcessFile_QTM");
    QString why;
    const auto content = readDataFile(path, why);
    if (!content) {
        ++report.failed;
        keepAsFailed(settings, path, procedure, why);
        return false;
    }
    // An unfinished file waits until it has stayed unchanged for `limit` seconds. With the default
    // of 1800, a half-written SNUS line that is still the same after 30 minutes goes to the failed
    // folder.
    if (const auto missing = missingPart(settings.LayoutCode, *content)) {
        const int limit = settings.incompleteLimitSeconds;
        if (m_stability.watchedUnchangedSecs(path, m_clock.now()) >= limit) {
            ++report.failed;
            keepAsFailed(settings, path, procedure,
                         FileLoadLines::incompleteTooLong(*missing, limit));
            return false;
        }
        ++report.incomplete;
        // A load by hand always reports the incomplete file; the polling cycle reports it only
        // once per path.
        if (way == LoadWay::ByHand || !m_incompleteSaid.contains(path))
            m_events.appendEventLine(FileLoadLines::incomplete(name, *missing, limit));
        m_incompleteSaid.insert(path);
        return false;
    }
    const ParseOutcome outcome =
        snus ? ProcessFile_SNUS(content->lines.first(), m_source, settings.DateOrder)
             : storeQtmLines(content->lines, settings.stationFile, m_source, settings.DateOrder);
    if (!outcome.stored) {
        ++report.failed;
        keepAsFailed(settings, path, procedure, outcome.reason);
        return false;
    }
    ++report.loaded;
    // A stored file without a device code leaves the one already reported in place.
    if (outcome.DeviceCode)
        report.DeviceCode = outcome.DeviceCode;
    // A file is counted as loaded even when disposal fails. dispose then holds it, so the stored
    // sample is not stored again at the next cycle.
    dispose(settings, path);
    return true;
}

void DataFileLoader::dispose(const FileLoadSettings& settings, const QString& path) {
    QString why;
    const bool done = settings.PostLoadOption == ArchiveLoadedFileOption
                          ? moveIntoFolder(path, settings.ArchiveFolder, why).has_value()
                          : deleteDataFile(path, why);
    if (!done)
        hold(path, why);
}

// The fault is logged before any move, so the reason survives even if the file cannot be moved.
void DataFileLoader::keepAsFailed(const FileLoadSettings& settings, const QString& path,
                                  const QString& procedure, const QString& reason) {
    const QString name = QFileInfo(path).fileName();
    reportFault(m_logs, Form, procedure, name + QStringLiteral(": ") + reason);
    const QString folder = failedFolder(settings);
    QString why;
    // The failed folder is the loader's own: a link standing in its place is not followed.
    if (QFileInfo(folder).isSymLink())
        why = QStringLiteral("it is a symbolic link");
    const auto kept =
        why.isEmpty() && QDir().mkpath(folder) ? moveIntoFolder(path, folder, why) : std::nullopt;
    if (!kept) {
        hold(path, reason + QStringLiteral("; it cannot be moved to ") + folder +
                       (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
        return;
    }
    m_events.appendEventLine(FileLoadLines::failed(name, reason, *kept));
    // The look is taken at the new path after the move, so only a later change there offers the
    // file again.
    const FileLook look = lookOf(*kept);
    m_failedWatch.kept(*kept, look);
    if (!writeFailureNote(*kept, m_clock.now(), reason, look))
        reportFault(m_logs, Form, LoadFileProcedure,
                    QStringLiteral("The reason note for %1 cannot be written").arg(*kept));
}

void DataFileLoader::hold(const QString& path, const QString& reason) {
    // The look recorded here is what isHeld compares against. Any change to the file, such as a
    // rewrite, releases it for another try.
    m_held.insert(path, lookOf(path));
    const QString name = QFileInfo(path).fileName();
    m_events.appendEventLine(FileLoadLines::stuck(name, reason));
    reportFault(m_logs, Form, LoadFileProcedure, name + QStringLiteral(": ") + reason);
}

bool DataFileLoader::isHeld(const QString& path) const {
    const auto held = m_held.constFind(path);
    return held != m_held.cend() && *held == lookOf(path);
}

} // namespace tqc
