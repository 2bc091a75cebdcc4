#pragma once

#include <QStringList>

namespace tqc {

class Database;
struct ConnectionParameters;

// Whether a tqc-admin command line asks for `reconcile`.
bool asksForReconcile(const QStringList& arguments);

// tqc-admin [--folder DIR] reconcile [--since DATE | --days N] [--csv FILE] [--values]: the
// report on standard output, the CSV in FILE. Exit status 0 when nothing is missing, relayed more
// than once or different, 1 otherwise, 2 for a usage error, 3 when a database could not be read.
int runReconcileCommand(const QStringList& arguments);

// Opens `spec` so that nothing can be written through it and begins the transaction every read
// runs in (READ ONLY on PostgreSQL, query-only on SQLite). False with the reason in the
// connection's lastError().
bool openForReading(Database& db, const ConnectionParameters& spec);

} // namespace tqc
