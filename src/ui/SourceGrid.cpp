/*
 * Builds and measures the editable source grids: newSourceGrid sets up a QTableView for single-row
 * selection and in-place editing, fullWidthOf adds up its parts so a window can be sized to show
 * every column, and commitOpenEditor pushes an open cell editor's value into the model before the
 * grid goes away.
 */
#include "ui/SourceGrid.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace tqc {

QTableView* newSourceGrid(QAbstractItemModel* model, const QString& objectName) {
    auto* grid = new QTableView;
    grid->setObjectName(objectName);
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    return grid;
}

int fullWidthOf(const QTableView* grid) {
    // The vertical scroll bar's width is counted even when all rows fit, so the result always
    // leaves room for it.
    int width = grid->verticalHeader()->sizeHint().width() + 2 * grid->frameWidth() +
                grid->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < grid->model()->columnCount(); ++column)
        width += grid->columnWidth(column);
    return width;
}

void commitOpenEditor(QTableView* grid) {
    // commitData is a protected slot of the view, so it is reached through the meta-object system;
    // DirectConnection makes the model hold the value before this returns, and nothing happens
    // when the current cell has no open editor.
    if (QWidget* editor = grid->indexWidget(grid->currentIndex()))
        QMetaObject::invokeMethod(grid, "commitData", Qt::DirectConnection,
                                  Q_ARG(QWidget*, editor));
}

} // namespace tqc
