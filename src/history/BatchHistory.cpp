/*
 * Builds the grid of this device's newest batches in the target database and the "Last Detected
 * Sample" text. UpdateHistory runs the batchHistorySql read with the device code as its one
 * parameter. It turns each record into a row whose date-time column already holds display text,
 * then resets the model through showRows. The newest row then sets the batch ID and the text and
 * emits lastDetectedSampleChanged. The model methods only read m_rows, so views see new rows only
 * through that reset.
 */
#include "history/BatchHistory.h"

#include "db/Database.h"
#include "log/DiagnosticLogs.h"
#include "settings/Settings.h"
#include "source/RelayedSamples.h"

namespace tqc {

namespace {

const QString FormName = QStringLiteral("frmMain");
const QString ProcedureName = QStringLiteral("UpdateHistory");
const QString PerformanceName = QStringLiteral("UpdateDisplay");
constexpr qint16 QueryStep = 3; // the line reported when the history cannot be read

const std::array<QString, BatchHistory::ColumnCount> Headings{
    QStringLiteral("Batch ID"), QStringLiteral("Sample Date/Time"), QStringLiteral("Type"),
    QStringLiteral("Product"),  QStringLiteral("Machine"),          QStringLiteral("UDF1"),
    QStringLiteral("UDF2"),     QStringLiteral("Exclusion"),        QStringLiteral("Size"),
    QStringLiteral("Source ID")};

} // namespace

// The selected columns are in the order of BatchHistory::Column. The inner joins leave out
// batches whose product or product type has no look-up row.
QString batchHistorySql(const Dialect& dialect) {
    // The dialect's prefix and suffix carry the RowLimit of 50 around the fixed text. Sorting by
    // batch ID after the date puts batches with the same date-time in a fixed order, highest ID
    // first.
    return QStringLiteral("SELECT ") + dialect.topPrefix(BatchHistory::RowLimit) +
           QStringLiteral(
               "xdatInspBatch.kcInspBatch, xdatInspBatch.dtBatchDate, "
               "xlutProductType.strProductTypeDesc, xdatInspBatch.kcProduct, "
               "xdatInspBatch.kcMachine, xdatInspBatch.kcUDF1, xdatInspBatch.kcUDF2, "
               "xdatInspBatch.ExType, xdatInspBatch.intBatchSize, xdatInspBatch.intSourceID "
               "FROM xdatInspBatch "
               "INNER JOIN xlutProduct ON xdatInspBatch.kcProduct = xlutProduct.kcProduct "
               "INNER JOIN xlutProductType "
               "ON xlutProduct.kcProductType = xlutProductType.kcProductType "
               "WHERE xdatInspBatch.kcDevice = ? "
               "ORDER BY xdatInspBatch.dtBatchDate DESC, xdatInspBatch.kcInspBatch DESC") +
           dialect.limitSuffix(BatchHistory::RowLimit);
}

QString historyDateText(const QDateTime& value) {
    static const std::array<QString, 12> monthNames{
        QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
        QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
        QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    // An invalid date-time gives an empty text before month() could be 0 and index the table at
    // -1.
    if (!value.isValid())
        return {};
    const QDate date = value.date();
    const QTime time = value.time();
    const QChar zero = u'0';
    // Every part is zero-padded, the year to four digits: 1 December 987 at 14:30 gives "Dec 01,
    // 0987 14:30".
    return QStringLiteral("%1 %2, %3 %4:%5")
        .arg(monthNames.at(date.month() - 1))
        .arg(date.day(), 2, 10, zero)
        .arg(date.year(), 4, 10, zero)
        .arg(time.hour(), 2, 10, zero)
        .arg(time.minute(), 2, 10, zero);
}

BatchHistory::BatchHistory(Database& target, const Settings& settings, DiagnosticLogs& logs,
                           const Clock& clock, QObject* parent)
    : QAbstractTableModel(parent)
    , m_target(target)
    , m_settings(settings)
    , m_logs(logs)
    , m_clock(clock) {}

void BatchHistory::UpdateHistory() {
    // Taken before the query, so the performance row covers the read, the row building and the
    // model reset.
    const QDateTime start = m_clock.now();

    const auto records = m_target.query(batchHistorySql(m_target.dialect()),
                                        {batchDevice(m_settings.mapping.DeviceCode)});
    if (!records) {
        // The grid is emptied, so that rows it can no longer vouch for do not pass for the
        // current history; the newest batch and its label keep what was last read.
        const DbError& error = m_target.lastError();
        m_logs.reportError(FormName, ProcedureName, QueryStep, error.source, error.number,
                           error.description);
        // No performance row is logged on this path.
        showRows({});
        return;
    }

    QList<Row> rows;
    rows.reserve(records->size());
    for (const QSqlRecord& record : *records) {
        Row row;
        // Records are read by position, relying on the SELECT listing its columns in Column order.
        for (int column = 0; column < ColumnCount; ++column)
            row[column] = record.value(column);
        // From here on the date-time column holds display text, so the grid, lastDetectedSample
        // and any export all show the same "Mon dd, yyyy hh:mm" text.
        row[SampleDateTime] = historyDateText(dateTimeFromDb(row[SampleDateTime]));
        rows.append(std::move(row));
    }
    showRows(std::move(rows));
    // A read without rows leaves the grid empty but returns before the ID, the text and the signal
    // are touched, and before any performance row is logged.
    if (m_rows.isEmpty())
        return;

    // Row 0 is the newest batch because of the query's descending order.
    m_newestBatchId = m_rows.first()[BatchId].toInt();
    m_lastDetectedSample = m_rows.first()[SampleDateTime].toString();
    emit lastDetectedSampleChanged(m_lastDetectedSample);

    if (m_logs.enabled())
        m_logs.logPerformance(FormName, PerformanceName, start, m_clock.now());
}

void BatchHistory::showRows(QList<Row> rows) {
    // The whole list is replaced each time, so a full reset tells attached views that every row
    // and index is gone.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

std::optional<QString> BatchHistory::activationMessage(int row, const QString& keyField) const {
    // A row outside 0 to size-1, such as -1 for no selection, gives nothing instead of reading
    // past m_rows.
    if (row < 0 || row >= m_rows.size())
        return std::nullopt;
    return QStringLiteral("Source db batch identifier (") + keyField + QStringLiteral("): ") +
           m_rows.at(row)[SourceId].toString();
}

int BatchHistory::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int BatchHistory::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BatchHistory::data(const QModelIndex& index, int role) const {
    // checkIndex with IndexIsValid rejects indexes from another model or outside rowCount and
    // columnCount, so at() stays in range; any role but display gives no data.
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    return m_rows.at(index.row())[index.column()];
}

QVariant BatchHistory::headerData(int section, Qt::Orientation orientation, int role) const {
    // Anything but a horizontal display heading for the ten columns falls back to the base class's
    // default.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return Headings.at(section);
}

} // namespace tqc
