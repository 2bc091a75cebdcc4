#pragma once

#include "log/DiagnosticLogs.h"

#include <QAbstractTableModel>

namespace tqc {

enum class LogKind { Performance = 1, Messages = 2 };

// One diagnostic log as a table of display texts under its column headings: the debug window's
// grids show it and the export writes it.
class LogTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    LogTableModel(DiagnosticLogs& logs, LogKind kind, QObject* parent = nullptr);

    LogKind kind() const { return m_kind; }
    // The grid title: "Performance Monitoring" or "Error Messages".
    QString title() const;
    // Empties the log this table shows.
    void clearLog();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QString text(int row, int column) const;

    DiagnosticLogs& m_logs;
    LogKind m_kind;
};

} // namespace tqc
