/*
 * Reports which step members of AppSteps are still empty, so the program can refuse to start and
 * name each step that was never plugged in.
 */
#include "control/AppSteps.h"

namespace tqc {

QStringList AppSteps::missingSteps() const {
    QStringList missing;
    // A generic lambda lets one check serve every function signature; an empty std::function tests
    // false, and names come out in the order checked.
    const auto check = [&missing](const auto& step, const char* name) {
        if (!step)
            missing << QLatin1String(name);
    };
    check(SetSecurity, "SetSecurity");
    check(GetSysDefaults, "GetSysDefaults");
    check(SaveSettings, "SaveSettings");
    check(SetSourceTypeStrings, "SetSourceTypeStrings");
    check(LogAppStatus, "LogAppStatus");
    check(PendingCommand, "PendingCommand");
    check(UpdateHistory, "UpdateHistory");
    check(LoadDataFiles, "LoadDataFiles");
    check(ScanSource, "ScanSource");
    check(ShowOptionsDialog, "ShowOptionsDialog");
    check(ShowDebugWindow, "ShowDebugWindow");
    check(ShowDataFileLoader, "ShowDataFileLoader");
    check(ShowSelectionDialog, "ShowSelectionDialog");
    return missing;
}

} // namespace tqc
