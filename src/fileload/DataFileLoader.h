#pragma once

#include "fileload/DataFileDates.h"
#include "fileload/DataFolder.h"
#include "fileload/FailedFiles.h"
#include "fileload/FileLoadLines.h"
#include "fileload/FileStability.h"
#include "platform/Clock.h"
#include "settings/Settings.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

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
    qint16 PostLoadOption = DeleteLoadedFileOption; // or archive them in ArchiveFolder
    QString ArchiveFolder;
    qint16 StableSeconds = 5; // how long a file must stay unchanged before it is loaded
    DayMonthOrder DateOrder = DayMonthOrder::DayFirst;
    QString stationFile; // the settings file, whose sections describe the QTM stations
    // The automatic load's share of a polling cycle: once it is spent, the remaining files wait
    // for the next cycle, so that the scan and the saves go on while a full folder drains.
    int sliceMs = 2000;
    // How long a file that is not complete may stay unchanged before it is kept as failed: an
    // instrument may pause between individuals while its operator is called away.
    int incompleteLimitSeconds = 30 * 60;
};

// The loading values of the settings; `iniPath` is the settings file (the QTM station sections).
// A DateOrder the program cannot read means day first.
FileLoadSettings fileLoadSettingsFrom(const FileLoadingSettings& settings, const QString& iniPath);

// How a load of the whole folder was asked for.
enum class LoadWay {
    Automatic, // the polling cycle: one slice; a reason not to load is said once
    ByHand,    // "Load ALL": every file; what it leaves waiting is said
};

// What one load did.
struct LoadReport {
    int loaded = 0;
    int failed = 0;     // kept in the failed folder (or held where they are when even that failed)
    int waiting = 0;    // still changing: left for the next load
    int incomplete = 0; // settled but not whole yet: left for the next load
    qsizetype left = 0; // not looked at: the slice's time was up
    // The device code of the last QTM file read completely: the relay's DeviceCode from now on.
    std::optional<QString> DeviceCode;
};

// Loads instrument data files of the active folder into the source database, one source
// transaction per file, and only whole files. A loaded file is archived (under a free name) or
// deleted; a file whose content fails is moved to the failed folder with a note of its reason and
// is offered again only when it changes there; a file still being written, or settled but not
// complete, waits. Only regular files are touched: links and other entries are left as they are.
// Every outcome but waiting goes to the event box, failures also to the message log.
class DataFileLoader {
public:
    // The references must outlive this object.
    DataFileLoader(Database& source, EventBox& events, DiagnosticLogs& logs, const Clock& clock);

    // The settled data files of the active folder, in name order: within `sliceMs` (at least
    // one file) for the polling cycle, all of them for "Load ALL".
    LoadReport loadAllFiles(const FileLoadSettings& settings, LoadWay way = LoadWay::Automatic);
    // One file of the active folder, settled or not ("Load Selected").
    LoadReport LoadFile(const FileLoadSettings& settings, const QString& strFileName);

    // The names of the data files in a folder (extension compared literally, in any case; regular
    // files only), sorted by name.
    static QStringList dataFileNames(const QString& folder, const QString& extension);
    // Where failing files go: "failed" beside the archive folder when files are archived,
    // inside the active folder when they are deleted.
    static QString failedFolder(const FileLoadSettings& settings);

private:
    std::optional<QString> configurationFault(const FileLoadSettings& settings) const;
    bool usable(const FileLoadSettings& settings, LoadWay way);
    void offerChangedFailures(const FileLoadSettings& settings);
    void tellOddEntries(const QList<OddEntry>& entries);
    bool load(const FileLoadSettings& settings, const QString& name, LoadWay way,
              LoadReport& report);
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
    FailedFolderWatch m_failedWatch;
    // Files that could be neither disposed of nor kept as failed, and how they looked then:
    // not loaded again while they look the same.
    QHash<QString, FileLook> m_held;
    // What was said once and is not repeated at every cycle: the reason nothing is loaded, the
    // files waiting to be complete, the entries that are not regular files.
    std::optional<QString> m_notLoadingSaid;
    QSet<QString> m_incompleteSaid;
    QSet<QString> m_oddEntriesSaid;
};

} // namespace tqc
