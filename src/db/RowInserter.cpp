#include "db/RowInserter.h"

#include <QStringList>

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

std::optional<SqlStatement> RowInserter::takeQueued() {
    if (m_queued.isEmpty())
        return std::nullopt;
    SqlStatement pending{
        multiRowInsertSql(m_head, m_rowMarks, int(m_queued.size() / m_boundPerRow)),
        std::move(m_queued)};
    m_queued.clear();
    return pending;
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

bool writeWithInserts(Database& db, std::initializer_list<RowInserter*> inserters,
                      const SqlStatement& last) {
    QList<SqlStatement> pending;
    qsizetype bound = last.values.size();
    for (RowInserter* inserter : inserters) {
        if (auto statement = inserter->takeQueued()) {
            bound += statement->values.size();
            pending.append(std::move(*statement));
        }
    }
    if (db.engine() != Engine::Postgres || pending.isEmpty() ||
        bound > db.dialect().boundValuesPerStatement()) {
        for (const SqlStatement& statement : pending)
            if (!db.exec(statement.sql, statement.values))
                return false;
        return db.exec(last.sql, last.values);
    }
    // Thousands of values: the first list takes the others' values, none is copied whole.
    QVariantList values = std::move(pending.front().values);
    QStringList inserts;
    for (qsizetype i = 0; i < pending.size(); ++i) {
        inserts << QStringLiteral("written%1 AS (%2)").arg(i).arg(pending[i].sql);
        if (i > 0)
            values.append(std::move(pending[i].values));
    }
    values.append(last.values);
    return db.exec(QStringLiteral("WITH %1 %2").arg(inserts.join(QStringLiteral(", ")), last.sql),
                   values);
}

} // namespace tqc
