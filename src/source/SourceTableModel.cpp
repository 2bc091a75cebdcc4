/*
 * Shows one table's rows as an editable Qt grid backed by Database, with each row kept as its
 * rowid plus its cells in column order. load() builds a "SELECT rowid, *" query from identifiers
 * quoted by the database's dialect and stores the quoted table, column and link names. setData()
 * and removeRows() then write through those stored names, addressed by rowid, so no edit can
 * happen before a successful load(). Database failures are kept in m_error and reported through
 * failed().
 */
#include "source/SourceTableModel.h"

namespace tqc {

SourceTableModel::SourceTableModel(Database& db, QObject* parent)
    : QAbstractTableModel(parent)
    , m_db(db) {}

// Every name goes through the dialect's quoteIdentifier(), which yields nothing for a name it will
// not quote. The query runs only when the table, the order column, any filter column, any link and
// the column list all resolve. Otherwise the grid stays empty and false is returned.
bool SourceTableModel::load(const Query& query, const LinkedRows& linked) {
    beginResetModel();
    m_rows.clear();
    m_columns.clear();
    m_quotedColumns.clear();
    m_error = {};
    const Dialect& dialect = m_db.dialect();
    const std::optional<QString> table = dialect.quoteIdentifier(query.table);
    const std::optional<QString> order = dialect.quoteIdentifier(query.orderColumn);
    const std::optional<QString> filter = dialect.quoteIdentifier(query.filterColumn);
    const std::optional<QStringList> columns = m_db.tableColumns(query.table);
    // An empty filter column means every row is read, so it counts as resolved even without a
    // quoted form.
    const bool filterNamed = query.filterColumn.isEmpty() || filter.has_value();
    m_quotedLinkedTable = dialect.quoteIdentifier(linked.table);
    m_quotedLinkColumn = dialect.quoteIdentifier(linked.column);
    // The link column's position in the table's columns, later used to pick the link value out of
    // a row's cells.
    m_linkAt = columns ? int(columns->indexOf(linked.column)) : -1;
    const bool linkNamed =
        linked.table.isEmpty() || (m_quotedLinkedTable && m_quotedLinkColumn && m_linkAt >= 0);
    // With no linked table, removeOne() must skip the linked delete, which it decides by this
    // optional alone.
    if (linked.table.isEmpty())
        m_quotedLinkedTable.reset();
    std::optional<Rows> rows;
    if (table && order && filterNamed && linkNamed && columns) {
        QString sql = QStringLiteral("SELECT rowid, * FROM ") + *table;
        QVariantList values;
        if (filter) {
            sql += QStringLiteral(" WHERE ") + *filter + QStringLiteral(" = ?");
            // The filter value is bound as a parameter, never pasted into the SQL.
            values << query.filterValue;
        }
        sql += QStringLiteral(" ORDER BY ") + *order +
               (query.order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QString());
        rows = m_db.query(sql, values);
    }
    if (rows) {
        m_quotedTable = *table;
        m_columns = *columns;
        // A column the dialect will not quote gets nothing here, which makes it read-only in
        // flags() and refused by setData().
        for (const QString& column : std::as_const(m_columns))
            m_quotedColumns << dialect.quoteIdentifier(column);
        for (const QSqlRecord& record : std::as_const(*rows)) {
            // Field 0 is the rowid, so cell i of a row lines up with m_columns[i].
            Row row{record.value(0).toLongLong(), {}};
            for (int i = 1; i < record.count(); ++i)
                row.values << record.value(i);
            m_rows << row;
        }
    } else if (!order || !filterNamed || !linkNamed) {
        m_error = {m_db.driverName(), QString(), QStringLiteral("Not a valid column name")};
    } else {
        m_error = m_db.lastError();
    }
    endResetModel();
    return rows.has_value();
}

// Empties the grid only; the error and the quoted table and link names stay as they were.
void SourceTableModel::clear() {
    beginResetModel();
    m_rows.clear();
    m_columns.clear();
    m_quotedColumns.clear();
    endResetModel();
}

QVariant SourceTableModel::value(int row, const QString& column) const {
    const int at = m_columns.indexOf(column);
    if (row < 0 || row >= m_rows.size() || at < 0)
        return {};
    // The row is range-checked here, but a row with fewer cells than columns still yields an
    // invalid value.
    return m_rows.at(row).values.value(at);
}

int SourceTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SourceTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant SourceTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QVariant cell = m_rows.at(index.row()).values.value(index.column());
    // Edited as text, so that the editor never rounds a stored number.
    return role == Qt::EditRole ? QVariant(cell.toString()) : cell;
}

QVariant SourceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return m_columns.value(section);
}

Qt::ItemFlags SourceTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && m_quotedColumns.value(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool SourceTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const std::optional<QString> column = m_quotedColumns.value(index.column());
    if (!column)
        return false;
    Row& row = m_rows[index.row()];
    const QString text = value.toString();
    // An empty edit stores NULL. For example, clearing a cell and confirming writes NULL rather
    // than "".
    const QVariant stored = text.isEmpty() ? QVariant() : QVariant(text);
    // The same rowid condition serves both the UPDATE and the read-back below.
    const QString where = QStringLiteral(" WHERE rowid = ?");
    if (!m_db.exec(QStringLiteral("UPDATE ") + m_quotedTable + QStringLiteral(" SET ") + *column +
                       QStringLiteral(" = ?") + where,
                   {stored, row.rowid}))
        return fail();
    // Shown as the database keeps it (a number typed as text is stored as a number).
    const std::optional<QVariant> kept = m_db.queryValue(
        QStringLiteral("SELECT ") + *column + QStringLiteral(" FROM ") + m_quotedTable + where,
        {row.rowid});
    // If the read-back fails, the grid shows the value that was sent instead.
    row.values[index.column()] = kept.value_or(stored);
    emit dataChanged(index, index);
    return true;
}

bool SourceTableModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_rows.size())
        return false;
    // Rows go from the last one back, so the positions of rows still to remove do not shift. For
    // example, row 2 with count 3 removes 4, then 3, then 2. A failure stops the loop, and rows
    // already removed stay removed.
    for (int i = row + count - 1; i >= row; --i) {
        if (!removeOne(i))
            return false;
        // The model row is removed only after its database delete has committed.
        beginRemoveRows({}, i, i);
        m_rows.removeAt(i);
        endRemoveRows();
    }
    return true;
}

bool SourceTableModel::removeOne(int row) {
    // A row left without its linked rows would leave them behind for the next row that takes
    // the same link value.
    const Row& doomed = m_rows.at(row);
    // Each step runs only if every earlier one succeeded. A failed step or a failed commit ends in
    // rollback().
    bool done = m_db.begin();
    if (m_quotedLinkedTable)
        done = done && m_db.exec(QStringLiteral("DELETE FROM ") + *m_quotedLinkedTable +
                                     QStringLiteral(" WHERE ") + *m_quotedLinkColumn +
                                     QStringLiteral(" = ?"),
                                 {doomed.values.value(m_linkAt)});
    done = done && m_db.exec(QStringLiteral("DELETE FROM ") + m_quotedTable +
                                 QStringLiteral(" WHERE rowid = ?"),
                             {doomed.rowid});
    if (done && m_db.commit())
        return true;
    m_error = m_db.lastError();
    m_db.rollback();
    emit failed(m_error);
    return false;
}

bool SourceTableModel::fail() {
    m_error = m_db.lastError();
    emit failed(m_error);
    return false;
}

} // namespace tqc
