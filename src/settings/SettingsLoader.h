#pragma once

#include "settings/Settings.h"

namespace tqc {

class DiagnosticLogs;

// Reads every key into `settings` in the designed order: the classic keys, each platform key
// right after the classic keys of its section's run ([Misc Settings]: ConfigCode,
// SetupCodeConstant after xAllowMI; [Connections]: dbServerKind .. dbTargetPassword after
// dbSourceUserPassword), then the six mapping rows (erased first), ValidationMode, and last the
// "Data File Loading" section.
//
// A value that does not convert (a letter in an integer, a number beyond 16 bits, a boolean that
// is neither a number nor True/False) leaves the member as it was and adds a message-log row
// (form "basMod1", procedure "GetSettings", line = the key's step number in that order) while
// the logs are enabled; the remaining keys are still read. The logs follow DebugWindow from the
// moment it is read, so errors after it are logged by its new value.
//
// Holds no window code: the caller then puts DeviceCode into the main window's Device field and
// shows the "Show Data File Loader" button according to Enabled.
void GetSettings(const QString& iniPath, Settings& settings, DiagnosticLogs& logs);

// Reads the "Data File Loading" section alone; a value that does not convert is ignored (the
// member keeps its value). The caller sets the "Show Data File Loader" button from Enabled.
void ReadDataFileLoadingSettings(const QString& iniPath, Settings& settings);

} // namespace tqc
