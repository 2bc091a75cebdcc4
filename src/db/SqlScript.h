#pragma once

#include <QString>
#include <QStringList>

namespace tqc {

class Database;

// The statements of an SQL script: split at semicolons outside quotes and comments, "--"
// comments dropped, empty statements skipped.
QStringList splitSqlScript(const QString& script);

// Runs every statement of the script in one transaction; stops at the first failure (rolled
// back, text in db.lastError()).
bool runSqlScript(Database& db, const QString& script);

} // namespace tqc
