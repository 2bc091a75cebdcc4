/*
 * Builds a test rig whose collection control and setup panel share the rig's own settings, event
 * box, clock, prompt and steps. Every step is replaced by a recorder that appends its name to
 * calls.
 */
#include "ControlRig.h"

namespace tqc {

namespace {

// Both lambdas read the rig when they are called, so setting connectionsUp later changes what the
// control sees. The rig must outlive the collection that holds them.
ConnectionChecks checksOf(ControlRig& rig) {
    return {[&rig] { ++rig.connectionChecks; }, [&rig] { return rig.connectionsUp; }};
}

} // namespace

ControlRig::ControlRig()
    : collection(settings, events, steps, checksOf(*this), intervals, clock)
    , setup(settings, collection, steps, prompt, clock) {
    const auto record = [this](const char* name) {
        return [this, name] { calls << QLatin1String(name); };
    };
    steps.SetSecurity = record("SetSecurity");
    steps.GetSysDefaults = record("GetSysDefaults");
    steps.SaveSettings = record("SaveSettings");
    steps.SetSourceTypeStrings = record("SetSourceTypeStrings");
    steps.LogAppStatus = [this](StatusWrite type, const QString& mode) {
        calls << QStringLiteral("LogAppStatus %1 %2").arg(qint16(type)).arg(mode);
    };
    steps.PendingCommand = [] { return qint16(0); };
    steps.UpdateHistory = record("UpdateHistory");
    steps.LoadDataFiles = record("LoadDataFiles");
    // The check skips an unset scan hook, since calling an empty std::function throws
    // bad_function_call.
    steps.ScanSource = [this] {
        calls << QStringLiteral("ScanSource");
        if (scan)
            scan();
    };
    steps.ShowOptionsDialog = record("ShowOptionsDialog");
    steps.ShowDebugWindow = record("ShowDebugWindow");
    steps.ShowDataFileLoader = record("ShowDataFileLoader");
    steps.ShowSelectionDialog = [this](SelectionKind kind) {
        calls << QStringLiteral("ShowSelectionDialog %1").arg(int(kind));
    };
}

} // namespace tqc
