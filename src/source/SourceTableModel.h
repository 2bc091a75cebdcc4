#pragma once

#include "db/Database.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace tqc {

// The rows of one table of the local source file as an editable grid: an edited cell is written
// at once and a removed row deleted at once (with its linked rows), each addressed by the row's
// rowid. Cells are edited as text; an empty text stores NULL. A column whose name is not a plain
// identifier is shown read-only. Failures leave the database and the grid as they were and are
// told by failed().
class SourceTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SourceTableModel(Database& db, QObject* parent = nullptr);

    struct Query {
        QString table;
        QString orderColumn;
        Qt::SortOrder order = Qt::AscendingOrder;
        QString filterColumn; // empty: every row
        QVariant filterValue;
    };
    // Rows of another table that belong to a row of the grid (a sample's individuals): they
    // share the value of `column` and are deleted with it, in one transaction.
    struct LinkedRows {
        QString table; // empty: none
        QString column;
    };
    // Reads the rows again; false (the grid empty, the reason in lastError()) on failure.
    bool load(const Query& query, const LinkedRows& linked = {});
    void clear();
    const DbError& lastError() const { return m_error; }

    // A cell by column name; invalid when there is no such row or column.
    QVariant value(int row, const QString& column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

signals:
    void failed(const tqc::DbError& error);

private:
    struct Row {
        qint64 rowid = 0;
        QVariantList values;
    };
    bool fail();

    bool removeOne(int row);

    Database& m_db;
    QString m_quotedTable;
    std::optional<QString> m_quotedLinkedTable; // with the column and its place in the rows
    std::optional<QString> m_quotedLinkColumn;
    int m_linkAt = -1;
    QStringList m_columns;
    QList<std::optional<QString>> m_quotedColumns; // nothing: not editable
    QList<Row> m_rows;
    DbError m_error;
};

} // namespace tqc
