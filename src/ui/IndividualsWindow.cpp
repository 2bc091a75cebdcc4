/*
 * Shows and edits the individual rows of one sample in a source grid. The constructor builds the
 * model on the editing session's database, loads the sample through GetData and sizes the window
 * to the loaded columns. done commits any open cell editor before closing.
 */
#include "ui/IndividualsWindow.h"

#include "source/SourceEditing.h"
#include "source/SourceTableModel.h"
#include "ui/SourceGrid.h"

#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace tqc {

IndividualsWindow::IndividualsWindow(SourceEditing& editing, qint32 sampleId, QWidget* parent)
    : QDialog(parent)
    , m_editing(editing)
    , m_model(new SourceTableModel(editing.db(), this))
    , m_grid(newSourceGrid(m_model, QStringLiteral("grdIndividuals"))) {
    setObjectName(QStringLiteral("frmIndividuals"));
    setWindowTitle(QStringLiteral(" Individuals Table"));
    // Failures the model signals later are reported under the same GetData label.
    connect(m_model, &SourceTableModel::failed, this, [this](const DbError& error) {
        m_editing.reportError(QStringLiteral("GetData"), error);
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    setMinimumSize(320, 200);
    GetData(sampleId);
    // Wide enough for every measure when the screen allows it.
    const int margins = layout->contentsMargins().left() + layout->contentsMargins().right();
    const int widest = int(screen()->availableGeometry().width() * 0.75);
    // Width lies between 480 pixels and three quarters of the screen: on a 1366-pixel screen the
    // cap is 1024, so a grid needing 1200 gets 1024.
    resize(qBound(480, fullWidthOf(m_grid) + margins, widest), 420);
}

void IndividualsWindow::GetData(qint32 sampleId) {
    const std::optional<SourceEditorLayout>& tables = m_editing.layout();
    // Without a layout that has an individuals table, or without an open database, the grid is
    // emptied rather than left showing an earlier sample.
    if (!tables || !tables->hasIndividuals() || !m_editing.open()) {
        m_model->clear();
        return;
    }
    // Only the rods or individuals of the chosen sample, in their order.
    if (!m_model->load({tables->indvTable, tables->indvOrder, Qt::AscendingOrder, tables->sampleKey,
                        sampleId}))
        m_editing.reportError(QStringLiteral("GetData"), m_model->lastError());
    m_grid->resizeColumnsToContents();
}

void IndividualsWindow::done(int result) {
    commitOpenEditor(m_grid);
    QDialog::done(result);
}

} // namespace tqc
