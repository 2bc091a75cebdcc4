/*
 * Batches rows into multi-row INSERT statements. Each RowInserter queues bound values flat and,
 * once a full statement's worth is queued, runs the cached full-size text through the Database;
 * flush writes a shorter remainder. takeQueued hands the remainder out instead, so
 * writeWithInserts can put several inserters' rows before a final statement, folded into one
 * PostgreSQL WITH when the bound-value count fits.
 */
#include "db/RowInserter.h"

#include <QStringList>

#include <algorithm>

namespace tqc {

QString multiRowInsertSql(const QString& head, const QString& rowMarks, int rows) {
    QString sql = head + QStringLiteral(" VALUES ");
    // Each row adds its marks plus the ", " separator.
    sql.reserve(sql.size() + rows * (rowMarks.size() + 2));
    for (int row = 0; row < rows; ++row) {
        if (row > 0)
            sql += QStringLiteral(", ");
        sql += rowMarks;
    }
    return sql;
}

int RowShape::boundPerRow() const {
    // A shape with no '?' still counts one value per row, so dividing by m_boundPerRow never
    // divides by zero.
    return std::max(1, int(rowMarks.count(u'?')));
}

int RowShape::rowsPerStatement(const Dialect& dialect) const {
    return dialect.rowsPerInsert(boundPerRow());
}

QString RowShape::fullStatementSql(const Dialect& dialect) const {
    return multiRowInsertSql(head, rowMarks, rowsPerStatement(dialect));
}

RowInserter::RowInserter(Database& db, RowShape shape, int rowsPerStatement)
    : m_db(db)
    , m_shape(std::move(shape))
    , m_boundPerRow(m_shape.boundPerRow())
    , m_rowsPerStatement(rowsPerStatement > 0 ? rowsPerStatement
                                              : m_shape.rowsPerStatement(db.dialect())) {}

bool RowInserter::add(const QVariantList& values) {
    m_queued += values;
    // Example: with 3 values per row and 100 rows per statement, the 300th queued value triggers
    // write(100); before that, add returns true without touching the database.
    return m_queued.size() < qsizetype(m_rowsPerStatement) * m_boundPerRow ||
           write(m_rowsPerStatement);
}

bool RowInserter::flush() {
    // The row count is the queue size divided by values per row, e.g. 45 values at 3 per row give
    // a 15-row statement.
    return m_queued.isEmpty() || write(int(m_queued.size() / m_boundPerRow));
}

std::optional<SqlStatement> RowInserter::takeQueued() {
    if (m_queued.isEmpty())
        return std::nullopt;
    SqlStatement pending{
        multiRowInsertSql(m_shape.head, m_shape.rowMarks, int(m_queued.size() / m_boundPerRow)),
        std::move(m_queued)};
    m_queued.clear();
    return pending;
}

bool RowInserter::write(int rows) {
    const bool full = rows == m_rowsPerStatement;
    // Only the full-size text is kept, as every full chunk uses the same text and the database can
    // keep it prepared; a partial chunk builds its text each time.
    if (full && m_fullStatement.isEmpty())
        m_fullStatement = multiRowInsertSql(m_shape.head, m_shape.rowMarks, rows);
    const bool written = m_db.exec(
        full ? m_fullStatement : multiRowInsertSql(m_shape.head, m_shape.rowMarks, rows), m_queued);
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
    // Otherwise each pending insert runs in turn and then last, stopping at the first failure.
    if (db.engine() != Engine::Postgres || pending.isEmpty() ||
        bound > db.dialect().boundValuesPerStatement()) {
        for (const SqlStatement& statement : pending)
            if (!db.exec(statement.sql, statement.values))
                return false;
        return db.exec(last.sql, last.values);
    }
    const SqlStatement combined = withInserts(std::move(pending), last);
    return db.exec(combined.sql, combined.values);
}

SqlStatement withInserts(QList<SqlStatement> inserts, const SqlStatement& last) {
    // Thousands of values: the first list takes the others' values, none is copied whole.
    QVariantList values = std::move(inserts.front().values);
    QStringList parts;
    for (qsizetype i = 0; i < inserts.size(); ++i) {
        parts << QStringLiteral("written%1 AS (%2)").arg(i).arg(inserts[i].sql);
        if (i > 0)
            values.append(std::move(inserts[i].values));
    }
    values.append(last.values);
    return {QStringLiteral("WITH %1 %2").arg(parts.join(QStringLiteral(", ")), last.sql),
            std::move(values)};
}

} // namespace tqc
