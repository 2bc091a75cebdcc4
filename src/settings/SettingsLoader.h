#pragma once

#include "settings/Settings.h"

namespace tqc {

class DiagnosticLogs;

// Reads every key into `settings` in the designed order. A value that does not convert leaves
// the member as it was and, while logs are enabled, adds a message-log row; the remaining keys
// are still read. Ends with the "Data File Loading" section.
void GetSettings(const QString& iniPath, Settings& settings, DiagnosticLogs& logs);

// Reads the "Data File Loading" section alone (errors ignored).
void ReadDataFileLoadingSettings(const QString& iniPath, Settings& settings);

} // namespace tqc
