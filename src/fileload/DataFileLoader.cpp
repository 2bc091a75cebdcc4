#include "fileload/DataFileLoader.h"

#include "fileload/DataFileParsers.h"
#include "fileload/DataFileText.h"
#include "fileload/FileDisposal.h"
#include "monitor/EventBox.h"
#include "source/ErrorReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tqc {

namespace {

const QString Form = QStringLiteral("frmFileLoader");
const QString LoadFileProcedure = QStringLiteral("LoadFile");

// A SNUS file's sample is its first line.
ParseOutcome loadSnusFile(const QString& path, Database& source, DayMonthOrder order) {
    QString why;
    const auto lines = readDataFileLines(path, why);
    if (!lines)
        return ParseOutcome::refused(why);
    if (lines->isEmpty())
        return ParseOutcome::refused(QStringLiteral("The file is empty"));
    return ProcessFile_SNUS(lines->first(), source, order);
}

bool writeReasonNote(const QString& keptPath, const QDateTime& when, const QString& reason) {
    QFile note(keptPath + QStringLiteral(".reason.txt"));
    if (!note.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const QString text = dateTimeToDb(when) + QStringLiteral("  ") + reason + QLatin1Char('\n');
    return note.write(text.toUtf8()) >= 0;
}

} // namespace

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
    if (extension.isEmpty() || folder.isEmpty())
        return {};
    const QString suffix = QLatin1Char('.') + extension;
    QStringList names;
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            names << name;
    return names;
}

QString DataFileLoader::failedFolder(const FileLoadSettings& settings) {
    const QString base = settings.PostLoadOption == 1
                             ? QFileInfo(QDir::cleanPath(settings.ArchiveFolder)).path()
                             : QDir::cleanPath(settings.ActiveFolder);
    return QDir(base).filePath(QStringLiteral("failed"));
}

std::optional<QString> DataFileLoader::configurationFault(const FileLoadSettings& settings) const {
    if (settings.LayoutCode != QLatin1String("SNUS") && settings.LayoutCode != QLatin1String("QTM"))
        return QStringLiteral("the file layout code \"%1\" is neither SNUS nor QTM")
            .arg(settings.LayoutCode);
    if (settings.FileExtension.isEmpty())
        return QStringLiteral("no file extension is set");
    if (!QFileInfo(settings.ActiveFolder).isDir())
        return QStringLiteral("the active folder %1 cannot be found").arg(settings.ActiveFolder);
    const QString active = QFileInfo(settings.ActiveFolder).canonicalFilePath();
    if (settings.PostLoadOption == 1 &&
        QFileInfo(settings.ArchiveFolder).canonicalFilePath() == active)
        return QStringLiteral("the archive folder is the active folder");
    return std::nullopt;
}

LoadReport DataFileLoader::LoadAllFiles(const FileLoadSettings& settings) {
    LoadReport report;
    if (const auto fault = configurationFault(settings)) {
        m_events.AppendEventLine(FileLoadLines::notLoading(*fault));
        return report;
    }
    const QDir active(settings.ActiveFolder);
    const QStringList names = dataFileNames(settings.ActiveFolder, settings.FileExtension);
    QStringList paths;
    for (const QString& name : names)
        paths << active.filePath(name);
    m_stability.keepOnly(paths);
    for (auto held = m_held.begin(); held != m_held.end();)
        held = paths.contains(held.key()) ? std::next(held) : m_held.erase(held);

    const QDateTime now = m_clock.now();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (isHeld(paths.at(i)))
            continue;
        if (!m_stability.isSettled(paths.at(i), now, settings.StableSeconds)) {
            ++report.waiting;
            continue;
        }
        load(settings, names.at(i), report);
    }
    return report;
}

LoadReport DataFileLoader::LoadFile(const FileLoadSettings& settings, const QString& strFileName) {
    LoadReport report;
    if (const auto fault = configurationFault(settings))
        m_events.AppendEventLine(FileLoadLines::notLoading(*fault));
    else
        load(settings, strFileName, report);
    return report;
}

void DataFileLoader::load(const FileLoadSettings& settings, const QString& name,
                          LoadReport& report) {
    const QString path = QDir(settings.ActiveFolder).filePath(name);
    if (!QFileInfo(path).isFile())
        return; // taken away since the folder was listed: nothing to load
    const bool snus = settings.LayoutCode == QLatin1String("SNUS");
    const ParseOutcome outcome =
        snus ? loadSnusFile(path, m_source, settings.DateOrder)
             : ProcessFile_QTM(path, settings.stationFile, m_source, settings.DateOrder);
    if (!outcome.stored) {
        ++report.failed;
        keepAsFailed(settings, path, snus ? "ProcessFile_SNUS" : "ProcessFile_QTM", outcome.reason);
        return;
    }
    ++report.loaded;
    if (outcome.DeviceCode)
        report.DeviceCode = outcome.DeviceCode;
    m_events.AppendEventLine(FileLoadLines::loaded(name));
    dispose(settings, path);
}

void DataFileLoader::dispose(const FileLoadSettings& settings, const QString& path) {
    QString why;
    const bool done = settings.PostLoadOption == 1
                          ? moveIntoFolder(path, settings.ArchiveFolder, why).has_value()
                          : deleteDataFile(path, why);
    if (!done)
        hold(path, why);
}

void DataFileLoader::keepAsFailed(const FileLoadSettings& settings, const QString& path,
                                  const QString& procedure, const QString& reason) {
    const QString name = QFileInfo(path).fileName();
    reportFault(m_logs, Form, procedure, name + QStringLiteral(": ") + reason);
    const QString folder = failedFolder(settings);
    QString why;
    const auto kept = QDir().mkpath(folder) ? moveIntoFolder(path, folder, why) : std::nullopt;
    if (!kept) {
        hold(path, reason + QStringLiteral("; it cannot be moved to ") + folder +
                       (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
        return;
    }
    m_events.AppendEventLine(FileLoadLines::failed(name, reason, *kept));
    if (!writeReasonNote(*kept, m_clock.now(), reason))
        reportFault(m_logs, Form, LoadFileProcedure,
                    QStringLiteral("The reason note for %1 cannot be written").arg(*kept));
}

void DataFileLoader::hold(const QString& path, const QString& reason) {
    m_held.insert(path, lookOf(path));
    const QString name = QFileInfo(path).fileName();
    m_events.AppendEventLine(FileLoadLines::stuck(name, reason));
    reportFault(m_logs, Form, LoadFileProcedure, name + QStringLiteral(": ") + reason);
}

bool DataFileLoader::isHeld(const QString& path) const {
    const auto held = m_held.constFind(path);
    return held != m_held.cend() && *held == lookOf(path);
}

} // namespace tqc
