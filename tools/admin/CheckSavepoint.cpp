/*
 * Builds the engine-specific SQL that sets the site check's savepoint and rolls back to it. SQL
 * Server spells both as transaction statements.
 */
#include "CheckSavepoint.h"

namespace tqc {

namespace {

const QString Savepoint = QStringLiteral("tqc_site_check");

} // namespace

QString savepointSql(Engine engine) {
    return (engine == Engine::SqlServer ? QStringLiteral("SAVE TRANSACTION ")
                                        : QStringLiteral("SAVEPOINT ")) +
           Savepoint;
}

QString backToSavepointSql(Engine engine) {
    switch (engine) {
    case Engine::SqlServer:
        return QStringLiteral("ROLLBACK TRANSACTION ") + Savepoint;
    case Engine::Postgres:
        return QStringLiteral("ROLLBACK TO SAVEPOINT ") + Savepoint;
    case Engine::Sqlite:
        break;
    }
    // Sqlite, and any value the switch does not name, gets SQLite's short ROLLBACK TO form.
    return QStringLiteral("ROLLBACK TO ") + Savepoint;
}

} // namespace tqc
