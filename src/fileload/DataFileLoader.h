#pragma once

#include "fileload/DataFileDates.h"
#include "fileload/FileStability.h"
#include "platform/Clock.h"
#include "settings/Settings.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tqc {

class Database;
class DiagnosticLogs;
class EventBox;

// The values of section "Data File Loading" that loading uses, filled by the caller.
struct FileLoadSettings {
    QString LayoutCode; // "SNUS" or "QTM"
    QString FileExtension;
    QString ActiveFolder;
    qint16 PostLoadOption = 0; // 1: move loaded files to ArchiveFolder; otherwise delete them
    QString ArchiveFolder;
    qint16 StableSeconds = 5; // how long a file must stay unchanged before it is loaded
    DayMonthOrder DateOrder = DayMonthOrder::DayFirst;
    QString stationFile; // the settings file, whose sections describe the QTM stations
};

// The loading values of the settings; `iniPath` is the settings file (the QTM station sections).
// A DateOrder the program cannot read means day first.
FileLoadSettings fileLoadSettingsFrom(const FileLoadingSettings& settings, const QString& iniPath);

// What one load did.
struct LoadReport {
    int loaded = 0;
    int failed = 0;  // kept in the failed folder (or held where they are when even that failed)
    int waiting = 0; // still changing: left for the next load
    // The device code of the last QTM file read completely: the relay's DeviceCode from now on.
    std::optional<QString> DeviceCode;
};

// The event box lines of loading.
namespace FileLoadLines {
inline QString loaded(const QString& name) {
    return QStringLiteral("Data file loaded: ") + name;
}
inline QString failed(const QString& name, const QString& reason, const QString& keptAs) {
    return QStringLiteral("Data file failed: %1 (%2); kept as %3").arg(name, reason, keptAs);
}
inline QString stuck(const QString& name, const QString& reason) {
    return QStringLiteral("Data file %1 stays in the active folder and is not loaded again: %2")
        .arg(name, reason);
}
inline QString notLoading(const QString& reason) {
    return QStringLiteral("Data files are not loaded: ") + reason;
}
} // namespace FileLoadLines

// Loads instrument data files of the active folder into the source database, one source
// transaction per file. A loaded file is archived (under a free name) or deleted; a file whose
// content fails is moved to the failed folder with a note of its reason and never loaded again;
// a file still being written waits. Every outcome but waiting goes to the event box, failures
// also to the message log.
class DataFileLoader {
public:
    // The references must outlive this object.
    DataFileLoader(Database& source, EventBox& events, DiagnosticLogs& logs, const Clock& clock);

    // Every settled data file of the active folder, in name order (the automatic load and
    // "Load ALL").
    LoadReport LoadAllFiles(const FileLoadSettings& settings);
    // One file of the active folder, settled or not ("Load Selected").
    LoadReport LoadFile(const FileLoadSettings& settings, const QString& strFileName);

    // The names of the data files in a folder (extension compared literally, in any case),
    // sorted by name.
    static QStringList dataFileNames(const QString& folder, const QString& extension);
    // Where failing files go: "failed" beside the archive folder when files are archived,
    // inside the active folder when they are deleted.
    static QString failedFolder(const FileLoadSettings& settings);

private:
    std::optional<QString> configurationFault(const FileLoadSettings& settings) const;
    void load(const FileLoadSettings& settings, const QString& name, LoadReport& report);
    void dispose(const FileLoadSettings& settings, const QString& path);
    void keepAsFailed(const FileLoadSettings& settings, const QString& path,
                      const QString& procedure, const QString& reason);
    void hold(const QString& path, const QString& reason);
    bool isHeld(const QString& path) const;

    Database& m_source;
    EventBox& m_events;
    DiagnosticLogs& m_logs;
    const Clock& m_clock;
    FileStability m_stability;
    // Files that could be neither disposed of nor kept as failed, and how they looked then:
    // not loaded again while they look the same.
    QHash<QString, FileLook> m_held;
};

} // namespace tqc
