#include "db/PgSocket.h"

#include <libpq-fe.h>

#include <QSqlDriver>
#include <QVariant>

namespace tqc {

int postgresSocket(const QSqlDriver& driver) {
    const QVariant handle = driver.handle();
    // Qt's driver hands out libpq's connection under the struct's own name.
    if (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0)
        return -1;
    PGconn* connection = *static_cast<PGconn* const*>(handle.constData());
    return connection ? PQsocket(connection) : -1;
}

} // namespace tqc
