/*
 * Opens and keeps the console's central database connection and reads the fleet through it.
 * connection reuses an open connection, or opens one from the settings and prepares the session.
 * fleet first reads the server's clock, then reads the fleet as of that time; whichever step fails
 * fills reason.
 */
#include "CentralDatabase.h"

#include "db/ConnectionParameters.h"
#include "db/ServerTime.h"
#include "platform/Clock.h"

namespace tqc {

CentralDatabase::CentralDatabase(const Settings& settings)
    : m_settings(settings)
    , m_logs(systemClock()) {}

bool setUpConsoleSession(Database& db) {
    // Engines other than PostgreSQL need no setup, so they count as prepared.
    return db.engine() != Engine::Postgres || db.exec(QStringLiteral("SET jit = off"));
}

Database* CentralDatabase::connection(QString& reason) {
    // A closed connection is opened again on each call, so a failed open is retried on the next
    // read.
    if (m_db.isOpen() || (m_db.open(targetSpec(m_settings)) && setUpConsoleSession(m_db)))
        return &m_db;
    reason = QStringLiteral("cannot connect to the central database: ") + m_db.firstErrorText();
    return nullptr;
}

std::optional<FleetView> CentralDatabase::fleet(QString& reason) {
    Database* db = connection(reason);
    if (!db)
        return std::nullopt;
    // The server's clock is used as "now", so the read does not depend on this computer's time.
    const QDateTime serverNow = GetServerDate(*db, m_logs);
    if (!serverNow.isValid()) {
        reason = QStringLiteral("cannot read the central database's time: ") + db->firstErrorText();
        return std::nullopt;
    }
    std::optional<FleetView> fleet = readFleet(*db, serverNow, FleetThresholds{});
    if (!fleet)
        reason = QStringLiteral("cannot read the status rows: ") + db->firstErrorText();
    return fleet;
}

} // namespace tqc
