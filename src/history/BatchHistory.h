#pragma once

#include "platform/Clock.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>

namespace tqc {

class Database;
class Dialect;
class DiagnosticLogs;
struct Settings;

// The "Sample History (Last 50)" grid: the newest batches that this device (DeviceCode) wrote
// to the target database, newest first, and the "Last Detected Sample" text above it.
// UpdateHistory rebuilds it; the main window shows the model read-only.
class BatchHistory : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int RowLimit = 50;
    enum Column {
        BatchId,
        SampleDateTime,
        Type,
        Product,
        Machine,
        UDF1,
        UDF2,
        Exclusion,
        Size,
        SourceId,
        ColumnCount
    };

    // The references must outlive the model; DeviceCode and the logs' DebugWindow state are read
    // at every refresh.
    BatchHistory(Database& target, const Settings& settings, DiagnosticLogs& logs,
                 const Clock& clock, QObject* parent = nullptr);

    // Reads the newest batches again. A failed read is logged and leaves everything as it was;
    // a read without rows empties the grid but keeps the IDs and the "Last Detected Sample" text.
    void UpdateHistory();

    // kcInspBatch of the newest batch at the last refresh that found one; 0 before that.
    qint32 newestBatchId() const { return m_newestBatchId; }
    // The Batch ID of the grid's first row, which is the newest batch: always newestBatchId.
    qint32 shownBatchId() const { return m_newestBatchId; }
    // The sample date-time of the newest batch, as the grid shows it.
    const QString& lastDetectedSample() const { return m_lastDetectedSample; }

    // What activating a row tells the operator, naming the source type's key column
    // (SourceType::KeyField); nothing when there is no such row.
    std::optional<QString> activationMessage(int row, const QString& keyField) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    void lastDetectedSampleChanged(const QString& text);

private:
    using Row = std::array<QVariant, ColumnCount>;

    void showRows(QList<Row> rows);

    Database& m_target;
    const Settings& m_settings;
    DiagnosticLogs& m_logs;
    const Clock& m_clock;

    QList<Row> m_rows; // row 0 is the newest batch
    qint32 m_newestBatchId = 0;
    QString m_lastDetectedSample;
};

// A sample date-time as the history shows it, "Mar 05, 2026 09:07", with English month
// abbreviations whatever the locale; empty for an invalid date-time.
QString historyDateText(const QDateTime& value);

// The history's read: the device's newest batches.
QString batchHistorySql(const Dialect& dialect);

} // namespace tqc
