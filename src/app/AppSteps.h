#pragma once

#include <QString>

#include <functional>

namespace tqc {

// The one place where the other parts of the program plug their steps into the start-up
// sequence, the polling cycle, the close, setup mode and the main window's buttons. The
// composition root (Application) fills the members; a step nobody has plugged in does nothing.
struct AppSteps {
    // Data-tag field rules of the "Batch Settings (Data Tags)" frame.
    std::function<void()> SetSecurity;
    // The current machine's defaults (product, UDF1, UDF2).
    std::function<void()> GetSysDefaults;
    // Writes the four data tags and MachineType to "Batch Settings".
    std::function<void()> SaveSettings;
    // Column names and queries of the configured source type.
    std::function<void()> SetSourceTypeStrings;
    // The status row: intType 0 periodic, 1 start-up, 2 shut-down.
    std::function<void(qint16 intType, const QString& mode)> LogAppStatus;
    // The remote command the status row is carrying out (0 when none).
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
    std::function<void()> ShowDataFileLoader;                // by hand, not the automatic load
    std::function<void(int selectKind)> ShowSelectionDialog; // 1 machine .. 4 UDF2
};

// Calls a step when one is plugged in.
template <typename Step, typename... Args> void runStep(const Step& step, Args&&... args) {
    if (step)
        step(std::forward<Args>(args)...);
}

} // namespace tqc
