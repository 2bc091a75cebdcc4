#pragma once

#include <QDateTime>

namespace tqc {

class Database;
class DiagnosticLogs;

// The two relay options the target database keeps in its xcftSystem row.
struct SystemSettings {
    bool LogStartupEvents = false;
    qint16 SyncTolerance = 0; // seconds; 0 or less: no automatic clock synchronisation
};

// The target server's current local date-time; invalid when it cannot be read.
QDateTime GetServerDate(Database& target, DiagnosticLogs& logs);

// Reads xcftSystem into `system`; a value that cannot be read keeps its previous value.
void GetSystemSettings(Database& target, DiagnosticLogs& logs, SystemSettings& system);

} // namespace tqc
