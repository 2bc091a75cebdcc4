#pragma once

#include "FleetModel.h"
#include "db/Database.h"
#include "log/DiagnosticLogs.h"
#include "settings/Settings.h"

#include <QString>

#include <optional>

namespace tqc {

// Prepares a connection for the console's reads: on PostgreSQL without just-in-time compiling,
// which the planner would choose for the fleet read (a thousand small index seeks whose summed
// estimate looks large) and which then costs more than the read itself, at every read.
bool setUpConsoleSession(Database& db);

// The console's one connection to the central database, opened when first needed and again
// after a failure, with the settings file's login and query time-outs: a server that is slow or
// absent costs a read at most those seconds, then the console says why. Used on one thread only
// (the console's database thread).
class CentralDatabase {
public:
    explicit CentralDatabase(const Settings& settings);

    // The open connection; null with `reason` set when it cannot be opened.
    Database* connection(QString& reason);

    // The fleet as of the server's current time; nothing with `reason` set when it cannot be
    // read.
    std::optional<FleetView> fleet(QString& reason);

private:
    Settings m_settings;
    DiagnosticLogs m_logs;
    Database m_db;
};

} // namespace tqc
