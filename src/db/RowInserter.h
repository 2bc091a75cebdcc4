#pragma once

#include "db/Database.h"

#include <QString>
#include <QVariantList>

namespace tqc {

// "INSERT INTO t (a, b) VALUES (?, ?), (?, ?), .." with `rows` copies of rowMarks.
QString multiRowInsertSql(const QString& head, const QString& rowMarks, int rows);

// Adds rows to one table inside the caller's transaction, as many to a statement as the engine
// takes well (Dialect::rowsPerInsert): one prepared row at a time on SQLite, chunks of rows on the
// servers. The database keeps the statements prepared from one inserter to the next. Rows reach
// the table in the order they were added; a failure leaves its text in the database's
// lastError() and the caller rolls the transaction back.
class RowInserter {
public:
    // head: "INSERT INTO t (a, b, c)"; rowMarks: one row's values, "(?, ?, 0)", with a '?' for
    // each bound value (at least one). rowsPerStatement 0 takes the engine's number.
    RowInserter(Database& db, QString head, QString rowMarks, int rowsPerStatement = 0);

    // Queues one row's bound values; writes the queue once it fills a statement.
    bool add(const QVariantList& values);
    // Writes what is still queued.
    bool flush();
    // Writes what is still queued and then runs `next` (an INSERT, UPDATE, DELETE or SELECT). On
    // PostgreSQL both go in one statement, the insert as its WITH, a round trip less; `next`
    // then does not see the rows just written.
    bool flushThen(const SqlStatement& next);

private:
    bool write(int rows);

    Database& m_db;
    QString m_head;
    QString m_rowMarks;
    int m_boundPerRow;
    int m_rowsPerStatement;
    QString m_fullStatement; // of m_rowsPerStatement rows, made when first needed
    QVariantList m_queued;
};

} // namespace tqc
