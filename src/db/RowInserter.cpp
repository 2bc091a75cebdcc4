#include "db/RowInserter.h"

#include <algorithm>

namespace tqc {

QString multiRowInsertSql(const QString& head, const QString& rowMarks, int rows) {
    QString sql = head + QStringLiteral(" VALUES ");
    sql.reserve(sql.size() + rows * (rowMarks.size() + 2));
    for (int row = 0; row < rows; ++row) {
        if (row > 0)
            sql += QStringLiteral(", ");
        sql += rowMarks;
    }
    return sql;
}

RowInserter::RowInserter(Database& db, QString head, QString rowMarks, int rowsPerStatement)
    : m_db(db)
    , m_head(std::move(head))
    , m_rowMarks(std::move(rowMarks))
    , m_boundPerRow(std::max(1, int(m_rowMarks.count(u'?'))))
    , m_rowsPerStatement(rowsPerStatement > 0 ? rowsPerStatement
                                              : db.dialect().rowsPerInsert(m_boundPerRow)) {}

bool RowInserter::add(const QVariantList& values) {
    m_queued += values;
    return m_queued.size() < qsizetype(m_rowsPerStatement) * m_boundPerRow ||
           write(m_rowsPerStatement);
}

bool RowInserter::flush() {
    return m_queued.isEmpty() || write(int(m_queued.size() / m_boundPerRow));
}

bool RowInserter::flushThen(const SqlStatement& next) {
    if (m_db.engine() != Engine::Postgres || m_queued.isEmpty())
        return flush() && m_db.exec(next.sql, next.values);
    const QString insert =
        multiRowInsertSql(m_head, m_rowMarks, int(m_queued.size() / m_boundPerRow));
    const bool written = m_db.exec(QStringLiteral("WITH written AS (%1) %2").arg(insert, next.sql),
                                   m_queued + next.values);
    m_queued.clear();
    return written;
}

bool RowInserter::write(int rows) {
    const bool full = rows == m_rowsPerStatement;
    if (full && m_fullStatement.isEmpty())
        m_fullStatement = multiRowInsertSql(m_head, m_rowMarks, rows);
    const bool written =
        m_db.exec(full ? m_fullStatement : multiRowInsertSql(m_head, m_rowMarks, rows), m_queued);
    m_queued.clear();
    return written;
}

} // namespace tqc
