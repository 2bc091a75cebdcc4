#pragma once

#include "db/ConnectionParameters.h"
#include "settings/Settings.h"

#include <QString>

namespace tqc {

// A fresh, uniquely named database on the test PostgreSQL server (TQC_PG_HOST, TQC_PG_PORT,
// TQC_PG_USER), dropped again by the destructor. Tests skip only when TQC_PG_HOST is unset; an
// unreachable server is a failure:
//     TQC_REQUIRE_PG();
//     PgTestDatabase pg;
//     QVERIFY2(pg.isReady(), qPrintable(pg.error()));
class PgTestDatabase {
public:
    static bool configured();

    PgTestDatabase();
    ~PgTestDatabase();
    PgTestDatabase(const PgTestDatabase&) = delete;
    PgTestDatabase& operator=(const PgTestDatabase&) = delete;

    bool isReady() const { return m_ready; }
    const QString& error() const { return m_error; }
    const QString& name() const { return m_name; }

    // Settings whose target (option 1, POSTGRESQL) is this database, logged in as the test user.
    Settings targetSettings() const;
    ConnectionParameters spec() const;
    // The same database reached through ODBC (psqlODBC, driver "PostgreSQL Unicode"): the ODBC
    // path of the relay against a real server.
    ConnectionParameters odbcSpec() const;

private:
    bool runOnServer(const QString& sql);

    QString m_name;
    QString m_error;
    bool m_ready = false;
};

} // namespace tqc

#define TQC_REQUIRE_PG()                                                                           \
    do {                                                                                           \
        if (!tqc::PgTestDatabase::configured())                                                    \
            QSKIP("TQC_PG_HOST is not set: no PostgreSQL server for this test");                   \
    } while (false)
