#pragma once

#include <QString>

class QAbstractItemModel;
class QTableView;

namespace tqc {

// An editable grid of source rows: one row selected at a time, edits start on a double click,
// a key press or F2.
QTableView* newSourceGrid(QAbstractItemModel* model, const QString& objectName);

// The width that shows every column of the grid without a horizontal scroll bar.
int fullWidthOf(const QTableView* grid);

// Writes the cell a grid is still editing (an open editor is otherwise dropped with its window).
void commitOpenEditor(QTableView* grid);

} // namespace tqc
