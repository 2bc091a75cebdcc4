#pragma once

#include "db/Database.h"

#include <QString>
#include <QVariantList>

#include <initializer_list>
#include <optional>

namespace tqc {

// "INSERT INTO t (a, b) VALUES (?, ?), (?, ?), .." with `rows` copies of rowMarks.
QString multiRowInsertSql(const QString& head, const QString& rowMarks, int rows);

// One table's rows as RowInserter writes them: head "INSERT INTO t (a, b, c)" and rowMarks, one
// row's values "(?, ?, 0)" with a '?' for each bound value (at least one).
struct RowShape {
    QString head;
    QString rowMarks;
    int boundPerRow() const;
    // The rows one statement carries on the engine, and that statement.
    int rowsPerStatement(const Dialect& dialect) const;
    QString fullStatementSql(const Dialect& dialect) const;
};

// Adds rows to one table inside the caller's transaction, as many to a statement as the engine
// takes well (Dialect::rowsPerInsert): one prepared row at a time on SQLite, chunks of rows on the
// servers. The database keeps the statements prepared from one inserter to the next. Rows reach
// the table in the order they were added; a failure leaves its text in the database's
// lastError() and the caller rolls the transaction back.
class RowInserter {
public:
    // rowsPerStatement 0 takes the engine's number.
    RowInserter(Database& db, RowShape shape, int rowsPerStatement = 0);

    // Queues one row's bound values; writes the queue once it fills a statement.
    bool add(const QVariantList& values);
    // Writes what is still queued.
    bool flush();
    // The rows still queued as one statement, taken from the queue for the caller to send;
    // nothing when none are queued.
    std::optional<SqlStatement> takeQueued();

private:
    bool write(int rows);

    Database& m_db;
    RowShape m_shape;
    int m_boundPerRow;
    int m_rowsPerStatement;
    QString m_fullStatement; // of m_rowsPerStatement rows, made when first needed
    QVariantList m_queued;
};

// Writes what the inserters still hold and then runs `last` (an INSERT, UPDATE, DELETE or
// SELECT). On PostgreSQL all go in one statement whose WITH holds the inserts, a round trip for
// all of them, unless that would bind more values than one statement takes; `last` then does not
// see the rows just written.
bool writeWithInserts(Database& db, std::initializer_list<RowInserter*> inserters,
                      const SqlStatement& last);
// PostgreSQL's one statement of that: the inserts (at least one) in its WITH, then `last`.
SqlStatement withInserts(QList<SqlStatement> inserts, const SqlStatement& last);

} // namespace tqc
