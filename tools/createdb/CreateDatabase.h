#pragma once

#include <QString>

namespace tqc {

// Where a new PostgreSQL database goes. The password comes from libpq's own sources
// (PGPASSWORD or ~/.pgpass), never from the command line.
struct PostgresServer {
    QString host;
    int port = 5432;
    QString user;
};

// Each function runs one schema script (a file under schema/) into a database it creates, and
// returns an empty text on success or the reason it failed. An existing file or database is
// never touched, and a database whose script fails is removed again. A PostgreSQL database name
// is folded to lower case, as PostgreSQL folds unquoted names.
QString createSqliteDatabase(const QString& scriptPath, const QString& filePath);
QString createPostgresDatabase(const QString& scriptPath, const PostgresServer& server,
                               const QString& requestedName);

} // namespace tqc
