/*
 * Presents one DiagnosticLogs log, chosen by LogKind, as a read-only table without copying its
 * rows: every count and cell is read from the log when a view asks. The log's change signal
 * triggers a full model reset, so views rebuild after each added row or clear. clearLog goes back
 * through DiagnosticLogs, which emits that signal.
 */
#include "history/LogTableModel.h"

namespace tqc {

namespace {

const QStringList PerformanceColumns = {
    QStringLiteral("Form"), QStringLiteral("Procedure"), QStringLiteral("Process Start"),
    QStringLiteral("Process End"), QStringLiteral("Duration (sec)")};
const QStringList MessageColumns = {QStringLiteral("Date/Time"),  QStringLiteral("Form"),
                                    QStringLiteral("Procedure"),  QStringLiteral("Line"),
                                    QStringLiteral("Source"),     QStringLiteral("Number"),
                                    QStringLiteral("Description")};

QString dateTimeText(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Process Start/End hold a date-time or a tick count.
QString pointText(const QVariant& point) {
    // Rows from logPerformance hold QDateTime values, shown as "yyyy-MM-dd HH:mm:ss"; rows from
    // logStepTime hold 32-bit tick counts, shown as plain numbers.
    if (point.typeId() == QMetaType::QDateTime)
        return dateTimeText(point.toDateTime());
    return point.toString();
}

} // namespace

LogTableModel::LogTableModel(DiagnosticLogs& logs, LogKind kind, QObject* parent)
    : QAbstractTableModel(parent)
    , m_logs(logs)
    , m_kind(kind) {
    // The log's signals do not say which rows changed, and CappedLog may have emptied itself
    // before adding, so only a full reset keeps views in step.
    const auto reset = [this] {
        beginResetModel();
        endResetModel();
    };
    if (kind == LogKind::Performance)
        connect(&logs, &DiagnosticLogs::performanceLogChanged, this, reset);
    else
        connect(&logs, &DiagnosticLogs::messageLogChanged, this, reset);
}

QString LogTableModel::title() const {
    return m_kind == LogKind::Performance ? QStringLiteral("Performance Monitoring")
                                          : QStringLiteral("Error Messages");
}

void LogTableModel::clearLog() {
    if (m_kind == LogKind::Performance)
        m_logs.clearPerformanceLog();
    else
        m_logs.clearMessageLog();
}

int LogTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return static_cast<int>(m_kind == LogKind::Performance ? m_logs.performanceLog().size()
                                                           : m_logs.messageLog().size());
}

int LogTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return static_cast<int>(m_kind == LogKind::Performance ? PerformanceColumns.size()
                                                           : MessageColumns.size());
}

QVariant LogTableModel::data(const QModelIndex& index, int role) const {
    // The tip shows a long description that the grid cuts off.
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid())
        return {};
    return text(index.row(), index.column());
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    // Vertical headers number rows from 1; row 1 is the oldest row kept, because the log appends.
    if (orientation == Qt::Vertical)
        return section + 1;
    const QStringList& columns =
        m_kind == LogKind::Performance ? PerformanceColumns : MessageColumns;
    // value() gives an empty text for a section past the last heading.
    return columns.value(section);
}

QString LogTableModel::text(int row, int column) const {
    if (m_kind == LogKind::Performance) {
        // Column numbers follow the order of PerformanceColumns and MessageColumns; the default
        // branch is the last column, the duration or the description.
        const PerformanceRow& r = m_logs.performanceLog().rows().at(row);
        switch (column) {
        case 0:
            return r.form;
        case 1:
            return r.procedure;
        case 2:
            return pointText(r.processStart);
        case 3:
            return pointText(r.processEnd);
        default:
            // Three decimals are shown, so a 1234 ms step appears as "1.234" and a 2-second span
            // as "2.000".
            return QString::number(r.durationSec, 'f', 3);
        }
    }
    const MessageRow& r = m_logs.messageLog().rows().at(row);
    switch (column) {
    case 0:
        return dateTimeText(r.when);
    case 1:
        return r.form;
    case 2:
        return r.procedure;
    case 3:
        return QString::number(r.line);
    case 4:
        return r.source;
    case 5:
        return r.number;
    default:
        return r.description;
    }
}

} // namespace tqc
