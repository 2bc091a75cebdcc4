#pragma once

#include "db/DbError.h"

#include <QVariantList>

#include <memory>

class QSqlQuery;

namespace tqc {

class Database;

// A statement prepared once and executed many times with new values (hot insert loops). SQLite
// and PostgreSQL reuse the one preparation; through ODBC to SQL Server the driver (FreeTDS)
// prepares it again at each execution, so there it saves only the program's own work.
// It dies with its connection: after close() every execution fails with the connection's error.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    ~Statement();

    bool isValid() const; // prepared successfully on an open connection
    bool exec(const QVariantList& params);

private:
    friend class Database;
    Statement(Database* db, std::unique_ptr<QSqlQuery> query, DbError failure);
    void detach(const DbError& why);

    Database* m_db = nullptr;
    std::unique_ptr<QSqlQuery> m_query;
    DbError m_failure; // why there is no query: preparing failed or the connection closed
};

} // namespace tqc
