/*
 * Runs a modal window over the source database: a grid of sample records from SourceTableModel,
 * its record count and file size, and buttons to delete all records, compact the file and open a
 * sample's individuals. GetData reloads the model from the layout SourceEditing gives, or clears
 * it when there is no layout or the database does not open, then refreshes the figures. A single
 * deletion comes from the grid's Delete key and schedules a reload through a single-shot timer.
 * Deleting all and compacting block inside SourceEditing, with setBusy disabling the controls
 * around them.
 */
#include "ui/SourceEditorWindow.h"

#include "platform/UserPrompt.h"
#include "source/SourceEditing.h"
#include "source/SourceTableModel.h"
#include "ui/IndividualsWindow.h"
#include "ui/NamedWidget.h"
#include "ui/SourceGrid.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace tqc {

namespace {

QPushButton* editorButton(const QString& name, const QString& caption) {
    auto* button = named(new QPushButton(caption), name);
    // A button that is not auto-default does not take Enter while it has focus.
    button->setAutoDefault(false); // Enter belongs to the grid's editor
    return button;
}

} // namespace

SourceEditorWindow::SourceEditorWindow(SourceEditing& editing, UserPrompt& prompt,
                                       int refreshDelayMs, QWidget* parent)
    : QDialog(parent)
    , m_editing(editing)
    , m_prompt(prompt)
    , m_model(new SourceTableModel(editing.db(), this))
    , m_grid(newSourceGrid(m_model, QStringLiteral("grdSamples")))
    , m_records(named(new QLabel(QStringLiteral("0")), QStringLiteral("lblRecords")))
    , m_fileSize(named(new QLabel(QStringLiteral("0.00")), QStringLiteral("lblFileSize")))
    , m_hint(named(new QLabel, QStringLiteral("lblHint")))
    , m_busy(named(new QLabel, QStringLiteral("lblBusy")))
    , m_deleteAll(
          editorButton(QStringLiteral("cmdDeleteAll"), QStringLiteral("Delete ALL Records")))
    , m_compact(editorButton(QStringLiteral("cmdCompact"), QStringLiteral("Compact Database")))
    , m_individuals(
          editorButton(QStringLiteral("cmdIndividuals"), QStringLiteral("View/Edit Individuals"))) {
    setObjectName(QStringLiteral("frmSourceEditor"));
    setWindowTitle(SourceEditorTexts::Title);
    setModal(true);

    // The filter routes the grid's Delete key to deleteSelectedRecord before the grid itself sees
    // it.
    m_grid->installEventFilter(this);
    connect(m_model, &SourceTableModel::failed, this, [this](const DbError& error) {
        m_editing.reportError(QStringLiteral("GetData"), error);
    });
    // Because start() restarts a running single-shot timer, several deletions within the delay end
    // in one reload.
    m_tmrRefresh.setSingleShot(true);
    m_tmrRefresh.setInterval(refreshDelayMs);
    connect(&m_tmrRefresh, &QTimer::timeout, this, &SourceEditorWindow::GetData);
    connect(m_deleteAll, &QPushButton::clicked, this, &SourceEditorWindow::deleteAllRecords);
    connect(m_compact, &QPushButton::clicked, this, &SourceEditorWindow::compactDatabase);
    connect(m_individuals, &QPushButton::clicked, this, &SourceEditorWindow::viewIndividuals);

    auto* statistics = new QGroupBox(QStringLiteral("Source Database Statistics"));
    auto* figures = new QGridLayout(statistics);
    figures->addWidget(new QLabel(QStringLiteral("Table1 (records)")), 0, 0);
    figures->addWidget(new QLabel(QStringLiteral("File Size (MB)")), 0, 1);
    figures->addWidget(m_records, 1, 0);
    figures->addWidget(m_fileSize, 1, 1);
    figures->setHorizontalSpacing(24);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_deleteAll);
    buttons->addWidget(m_compact);
    buttons->addWidget(m_individuals);
    buttons->addStretch();

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(statistics);
    bottom->addStretch();
    bottom->addLayout(buttons);

    m_hint->setWordWrap(true);
    m_busy->setStyleSheet(QStringLiteral("font-weight: bold"));
    m_busy->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_hint);
    layout->addWidget(m_busy);
    layout->addLayout(bottom);

    // Without a layout there is no record view: Delete All is disabled, and View/Edit Individuals
    // shows only for a layout that has individuals.
    const std::optional<SourceEditorLayout>& tables = m_editing.layout();
    if (tables) {
        m_hint->setText(QStringLiteral(
            "Single records can be deleted by selecting the record and using the DEL key."));
    } else {
        m_hint->setText(QStringLiteral("This source type has no record view; the database file "
                                       "can still be compacted."));
        m_deleteAll->setEnabled(false);
    }
    m_individuals->setVisible(tables && tables->hasIndividuals());

    setMinimumSize(480, 320);
    const QRect screenArea = screen()->availableGeometry();
    // The window opens at 75% of the free screen width and 60% of its height, but never below the
    // minimum height; a 1920x1040 area gives 1440x624.
    resize(int(screenArea.width() * 0.75), qMax(minimumHeight(), int(screenArea.height() * 0.6)));
    GetData();
}

void SourceEditorWindow::GetData() {
    // A direct call cancels any reload the timer still has pending, so it does not reload twice.
    m_tmrRefresh.stop();
    commitOpenEditor(m_grid); // a reload would drop a cell being typed
    const std::optional<SourceEditorLayout>& tables = m_editing.layout();
    if (tables && m_editing.open()) {
        // The sample table is loaded sorted descending by the layout's sample order column; a
        // failed load is reported under "GetData", as model failures are.
        if (!m_model->load({tables->sampleTable, tables->sampleOrder, Qt::DescendingOrder, {}, {}},
                           {tables->indvTable, tables->sampleKey}))
            m_editing.reportError(QStringLiteral("GetData"), m_model->lastError());
    } else {
        m_model->clear();
    }
    m_grid->resizeColumnsToContents();
    // The first row is made current whenever there are rows, so Delete and View/Edit Individuals
    // have a record to act on at once.
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 0));
    m_records->setText(QString::number(m_model->rowCount()));
    m_fileSize->setText(m_editing.fileSizeText());
}

void SourceEditorWindow::done(int result) {
    commitOpenEditor(m_grid);
    QDialog::done(result);
}

bool SourceEditorWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only Delete on the grid is consumed; every other event goes on to the default handling.
    if (watched == m_grid && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        deleteSelectedRecord();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void SourceEditorWindow::deleteSelectedRecord() {
    const int row = m_grid->currentIndex().row();
    // With no current row, nothing is asked; a "No" answer also leaves the record in place.
    if (row < 0 || !m_prompt.askYesNo(SourceEditorTexts::DeleteOne))
        return;
    // The reload is deferred to the timer; a removal that fails schedules nothing.
    if (m_model->removeRow(row))
        m_tmrRefresh.start();
}

void SourceEditorWindow::deleteAllRecords() {
    if (m_model->rowCount() == 0) {
        m_prompt.inform(SourceEditorTexts::NothingToDelete);
        return;
    }
    if (!m_prompt.askYesNo(SourceEditorTexts::DeleteAll))
        return;
    setBusy(QStringLiteral("Deleting all records, please wait ..."));
    const bool deleted = m_editing.deleteAllRecords();
    setBusy({});
    // Whether the deletion succeeded or not, GetData runs so the grid and the figures show the
    // database as it now is.
    if (!deleted)
        m_prompt.inform(QStringLiteral("The records could not be deleted; none were:\r\n") +
                        m_editing.failure());
    GetData();
}

void SourceEditorWindow::viewIndividuals() {
    const int row = m_grid->currentIndex().row();
    if (m_model->rowCount() == 0 || row < 0) {
        m_prompt.inform(SourceEditorTexts::NothingSelected);
        return;
    }
    // This relies on layout() holding a value, which the button's visibility ties to a layout with
    // individuals.
    const QVariant key = m_model->value(row, m_editing.layout()->sampleKey);
    // exec blocks until the individuals window closes, so a window living on the stack is enough.
    IndividualsWindow individuals(m_editing, key.toInt(), this);
    individuals.exec();
}

void SourceEditorWindow::compactDatabase() {
    commitOpenEditor(m_grid);
    m_model->clear(); // its row addresses do not survive the compaction
    setBusy(QStringLiteral("Compacting the database, please wait ..."));
    const std::optional<QString> failure = m_editing.compactDatabase();
    setBusy({});
    // The reload comes before the messages, so the grid shows the compacted file while they are
    // up.
    GetData();
    if (failure) {
        // On failure, the reason is shown first and then the general failure message, both with an
        // exclamation icon.
        m_prompt.inform(*failure, {}, PromptIcon::Exclamation);
        m_prompt.inform(CompactionFailedMessage, {}, PromptIcon::Exclamation);
    } else {
        m_prompt.inform(CompactionDoneMessage);
    }
}

void SourceEditorWindow::setBusy(const QString& note) {
    // An empty note ends the busy state. Every busy call in this file is followed by setBusy({}),
    // so the override cursor is set and restored in pairs.
    const bool busy = !note.isEmpty();
    m_grid->setEnabled(!busy);
    m_compact->setEnabled(!busy);
    m_individuals->setEnabled(!busy);
    // Delete All comes back only when there is a layout, matching how the window disabled it when
    // opening.
    m_deleteAll->setEnabled(!busy && m_editing.layout());
    m_busy->setText(note);
    m_busy->setVisible(busy);
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The work blocks the event loop: paint the note now, before it starts.
        repaint();
    } else {
        QApplication::restoreOverrideCursor();
    }
}

} // namespace tqc
