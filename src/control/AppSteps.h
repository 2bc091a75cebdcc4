#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace tqc {

// What a write of the status row reports (its intType).
enum class StatusWrite : qint16 { Periodic = 0, Startup = 1, Shutdown = 2 };

// The data tag a "Select" button of the "Batch Settings (Data Tags)" frame chooses.
enum class SelectionKind { Machine = 1, Product = 2, UDF1 = 3, UDF2 = 4 };

// The one place where the other parts of the program plug their steps into the start-up
// sequence, the polling cycle, the close, setup mode and the main window's buttons. The
// composition root fills every member and checks with missingSteps() before the program starts,
// so a feature that was never wired stops the program with its name instead of doing nothing.
struct AppSteps {
    // Data-tag field rules of the "Batch Settings (Data Tags)" frame.
    std::function<void()> SetSecurity;
    // The current machine's defaults (product, UDF1, UDF2).
    std::function<void()> GetSysDefaults;
    // Writes the four data tags and MachineType to "Batch Settings".
    std::function<void()> SaveSettings;
    // Column names and queries of the configured source type.
    std::function<void()> SetSourceTypeStrings;
    // The status row, and the remote command it is carrying out (0 when none).
    std::function<void(StatusWrite type, const QString& mode)> LogAppStatus;
    std::function<qint16()> PendingCommand;
    // Rebuilds the "Sample History (Last 50)" grid.
    std::function<void()> UpdateHistory;
    // Loads every data file of the active folder before the scan (when loading is enabled).
    std::function<void()> LoadDataFiles;
    // One scan of the source database.
    std::function<void()> ScanSource;

    // Windows opened from the main window; each returns when its modal dialog has closed.
    std::function<void()> ShowOptionsDialog;
    std::function<void()> ShowDebugWindow;
    std::function<void()> ShowDataFileLoader; // by hand, not the automatic load
    std::function<void(SelectionKind kind)> ShowSelectionDialog;

    // The names of the steps nobody has plugged in; empty when the program may start.
    QStringList missingSteps() const;
};

} // namespace tqc
