/*
 * A Statement registers in its Database's m_statements so the Database can detach it on close. The
 * move constructor swaps the registry entry to the new address and the destructor removes it.
 * After detach, exec reports the stored failure instead of running.
 */
#include "db/Statement.h"

#include "db/Database.h"

#include <QSqlQuery>

#include <algorithm>
#include <utility>

namespace tqc {

Statement::Statement(Database* db, std::unique_ptr<QSqlQuery> query, DbError failure)
    : m_db(db)
    , m_query(std::move(query))
    , m_failure(std::move(failure)) {}

Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db)
    , m_query(std::move(other.m_query))
    , m_failure(std::move(other.m_failure)) {
    if (m_db)
        std::replace(m_db->m_statements.begin(), m_db->m_statements.end(), &other, this);
    // A moved-from Statement has no database, so its destructor removes nothing and its exec
    // returns false.
    other.m_db = nullptr;
}

Statement::~Statement() {
    if (m_db)
        std::erase(m_db->m_statements, this);
}

bool Statement::isValid() const {
    return m_query != nullptr;
}

bool Statement::exec(const QVariantList& params) {
    if (!m_db)
        return false;
    if (!m_query) {
        m_db->m_error = m_failure;
        return false;
    }
    return m_db->runWatched(*m_query, params);
}

void Statement::detach(const DbError& why) {
    m_query.reset();
    m_failure = why;
}

} // namespace tqc
