#pragma once

class QSqlDriver;

namespace tqc {

// The socket of the libpq connection behind Qt's PostgreSQL driver, for the hang watch to shut
// down; -1 when the driver hands out none.
int postgresSocket(const QSqlDriver& driver);

} // namespace tqc
