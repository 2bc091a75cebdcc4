/*
 * A stay-on-top window shows two diagnostic logs, performance and messages, each in a table over
 * its own LogTableModel, stacked in a vertical splitter. Each table area has a clear button wired
 * straight to the model and an export button that opens a non-modal ExportDialog, which receives
 * the list the secrets function returns at that moment. When the pop-up box is checked, the window
 * brings itself to the front as soon as the message log gains rows.
 */
#include "ui/DebugWindow.h"

#include "history/LogTableModel.h"
#include "ui/ExportDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace tqc {

namespace {

// Numbers get the width of their heading; text columns that of a whole date-time; the last
// column takes what is left.
void fitColumns(QTableView* grid) {
    const QStringList narrow = {QStringLiteral("Line"), QStringLiteral("Number"),
                                QStringLiteral("Duration (sec)")};
    const QFontMetrics metrics = grid->fontMetrics();
    // Three average characters of padding keep text clear of the cell borders.
    const int padding = 3 * metrics.averageCharWidth();
    // A full date-time pattern sets one width for every text column, so dates are never cut off.
    const int textWidth =
        metrics.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + padding;
    const QAbstractItemModel* table = grid->model();
    // Headings are matched exactly, so a heading outside the narrow list falls back to the text
    // width.
    for (int column = 0; column < table->columnCount(); ++column) {
        const QString heading = table->headerData(column, Qt::Horizontal).toString();
        // For example "Line" gets the width of that word plus padding, while a heading such as
        // "Message" gets the date-time width.
        grid->setColumnWidth(column, narrow.contains(heading)
                                         ? metrics.horizontalAdvance(heading) + padding
                                         : textWidth);
    }
}

} // namespace

DebugWindow::DebugWindow(DiagnosticLogs& logs, std::function<QStringList()> secrets,
                         QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
    , m_secrets(std::move(secrets))
    , m_popUp(new QCheckBox(
          QStringLiteral("Pop-up this window automatically whenever errors are detected."))) {
    setObjectName(QStringLiteral("frmDebug"));
    setWindowTitle(QStringLiteral(" Performance Monitoring - Debugging"));

    auto* performance = new LogTableModel(logs, LogKind::Performance, this);
    auto* messages = new LogTableModel(logs, LogKind::Messages, this);

    auto* grids = new QSplitter(Qt::Vertical);
    // Non-collapsible children keep either grid from being dragged down to zero height.
    grids->setChildrenCollapsible(false);
    grids->addWidget(buildLogArea(performance, QStringLiteral("dtPerformance"),
                                  QStringLiteral("cmdClearTop"), QStringLiteral("cmdExportTop")));
    grids->addWidget(buildLogArea(messages, QStringLiteral("dtMessages"),
                                  QStringLiteral("cmdClearBottom"),
                                  QStringLiteral("cmdExportBottom")));

    m_popUp->setObjectName(QStringLiteral("chkPopDebug"));
    connect(&logs, &DiagnosticLogs::messageLogChanged, this, [this, &logs] {
        // A clear also signals a change; only an added row brings the window up.
        if (m_popUp->isChecked() && logs.messageLog().size() > 0)
            showWindow();
    });
    auto* hint = new QLabel(QStringLiteral("This window can be displayed by clicking on the "
                                           "button above the status/event box on the main "
                                           "screen."));
    hint->setObjectName(QStringLiteral("Label6"));
    hint->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grids, 1);
    layout->addWidget(m_popUp);
    layout->addWidget(hint);
    resize(900, 600);
    setMinimumSize(560, 400);
}

QWidget* DebugWindow::buildLogArea(LogTableModel* table, const QString& gridName,
                                   const QString& clearName, const QString& exportName) {
    auto* area = new QWidget;
    auto* title = new QLabel(table->title());
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* clear = new QPushButton(QStringLiteral("Clear Entires"));
    clear->setObjectName(clearName);
    // Clearing goes straight to the model; clearing the message log also signals a change, but the
    // size check above keeps the window from popping up.
    connect(clear, &QPushButton::clicked, table, &LogTableModel::clearLog);
    auto* exportButton = new QPushButton(QStringLiteral("Export to File"));
    exportButton->setObjectName(exportName);
    connect(exportButton, &QPushButton::clicked, this, [this, table] { openExportDialog(table); });

    auto* grid = new QTableView;
    grid->setObjectName(gridName);
    grid->setModel(table);
    // Log rows are read-only; whole rows are selected.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setWordWrap(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    // Rows are sized from the font, six pixels taller than one text line.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);

    // Widths are fitted after setModel because fitColumns reads the headings from the model.
    fitColumns(grid);

    auto* bar = new QHBoxLayout;
    bar->addWidget(title);
    bar->addStretch(1);
    bar->addWidget(clear);
    bar->addWidget(exportButton);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(grid, 1);
    return area;
}

void DebugWindow::showWindow() {
    show();
    // raise also brings a window that is already visible to the front.
    raise();
}

void DebugWindow::openExportDialog(LogTableModel* table) {
    // An empty log makes the export button do nothing.
    if (table->rowCount() == 0)
        return;
    // The secrets list is fetched anew for each export; the dialog deletes itself when closed and
    // does not block the window.
    auto* dialog = new ExportDialog(*table, m_secrets(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

} // namespace tqc
