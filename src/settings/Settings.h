#pragma once

#include <QString>

#include <array>

namespace tqc {

// One measurement mapping row of the settings file: the keys "<n>Active" .. "<n>MinL".
struct MapRow {
    QString Active; // text as read; in use only when it converts to true ("-1")
    QString Field;  // source column
    QString Item;   // kcInspItemLib
    QString Conv = QStringLiteral("1");
    QString Desc;
    // Validation limits; "" means no limit.
    QString AvgH, AvgL, MaxH, MaxL, MinH, MinL;

    bool isActive() const;
};

constexpr int MappingRowCount = 6;

// The settings file's state, one member per key, named as the key and grouped by section. The
// member initialisers are the keys' defaults. Values the program works out at run time (resolved
// inspection items, activation dates) live with the parts that compute them, never here, so that
// saving these members writes back exactly what the file says.

// Values of dbConnOption and dbSourceConnOption: a local SQLite file, or a database server.
constexpr qint16 LocalFileOption = 0;
constexpr qint16 DatabaseServerOption = 1;

// [Connections]
struct ConnectionSettings {
    qint16 dbConnOption = LocalFileOption;
    QString dbAdvFile;
    QString dbServer;
    QString dbDatabase;
    QString dbSourceFile;
    bool dbClientCursor = true;
    bool dbClean = false;
    QString dbCleanSource;
    qint16 dbSourceConnOption = LocalFileOption;
    QString dbSourceServer;
    QString dbSourceDatabase;
    QString dbSourceSAM = QStringLiteral("SSPI");
    QString dbSourceUserID;
    QString dbSourceUserPassword;
    // Platform additions: which server option 1 means, the ODBC driver, the login time-out and
    // the target login (formerly built in).
    QString dbServerKind = QStringLiteral("SQLSERVER");       // or POSTGRESQL; read upper-cased
    QString dbSourceServerKind = QStringLiteral("SQLSERVER"); // likewise
    QString dbOdbcDriver = QStringLiteral("FreeTDS");
    qint16 dbLoginTimeout = 10; // seconds
    // Seconds a statement may take before its connection counts as failed (0: no limit).
    qint16 dbQueryTimeout = 30;
    // Encryption of a server connection: 0 as the driver chooses, 1 required, 2 required with the
    // server's certificate verified against the host name; dbCaFile names the CA certificates
    // for that check (empty: the system's store).
    qint16 dbEncrypt = 0;
    QString dbCaFile;
    QString dbTargetUserID = QStringLiteral("Tarn_DC");
    QString dbTargetPassword = QStringLiteral("lanterns47");
};

// [Data Mapping]
struct DataMappingSettings {
    QString dbSourceType;
    QString DeviceCode;
    qint16 MachineOption = 0;
    QString MachineField;
    qint16 ProductOption = 1;
    QString ProductField;
    qint16 UDF1Option = 1;
    QString UDF1Field;
    qint16 UDF2Option = 1;
    QString UDF2Field;
    bool MachineLock = false;
    bool DefaultsSwitch = false;
    bool DefaultsOverride = false;
    std::array<MapRow, MappingRowCount> MapRows; // rows 1..6 at index 0..5
    qint16 ValidationMode = 0;
};

// [Data Collection]
struct DataCollectionSettings {
    bool PollEnable = true;
    qint16 PollRate = 10;
    qint16 ScanSamples = 5;
    bool AgeEnable = true;
    qint16 MaxAge = 30;
    // A sample that failed for a reason in its data is tried again after this many minutes.
    qint16 RetryFailedMinutes = 10;
    // After a gap (collection stopped, target down) the scan relays the samples it missed, at
    // most this many per scan, oldest first; the rest follow at the next scans.
    qint16 CatchUpSamples = 1000;
};

// [Batch Settings]: the data tags as last saved.
struct BatchTagSettings {
    QString Machine;
    QString Product;
    QString UDF1;
    QString UDF2;
    qint16 MachineType = 0;
};

// [Misc Settings]
struct MiscSettings {
    qint16 DelayPoll = 5;
    bool AutoMinimize = true;
    bool RequirePasscode = false;
    qint16 PassCode = 0;
    bool DebugWindow = false;
    bool SyncLocalDT = false;
    bool xAllowMI = false;
    QString ConfigCode = QStringLiteral("jurvmc7713");  // command-line configuration code
    QString SetupCodeConstant = QStringLiteral("4719"); // last four digits of the day code
    // The remote "Shutdown PC" and "Restart PC" commands: a program and its arguments, run
    // without a shell.
    QString ShutdownCommand = QStringLiteral("systemctl poweroff");
    QString RestartCommand = QStringLiteral("systemctl reboot");
};

// Values of PostLoadOption: what becomes of a data file once it is loaded.
constexpr qint16 DeleteLoadedFileOption = 0;
constexpr qint16 ArchiveLoadedFileOption = 1;

// [Data File Loading]
struct FileLoadingSettings {
    bool Enabled = false;
    QString LayoutCode;
    QString FileExtension;
    QString ActiveFolder;
    qint16 PostLoadOption = DeleteLoadedFileOption;
    QString ArchiveFolder;
    // Platform additions: how long a data file must stay unchanged before it is loaded, and the
    // day/month order of its dates ("DMY" or "MDY"; ISO dates are always read).
    qint16 StableSeconds = 5;
    QString DateOrder = QStringLiteral("DMY"); // read upper-cased
};

struct Settings {
    ConnectionSettings connections;
    DataMappingSettings mapping;
    DataCollectionSettings collection;
    BatchTagSettings batchTags;
    MiscSettings misc;
    FileLoadingSettings fileLoading;
};

} // namespace tqc
