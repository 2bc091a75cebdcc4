/*
 * Shows a pick list of code and label rows in a tree widget and records which one the user
 * applies. The constructor copies the rows, adds one item per row, sizes the columns and the
 * dialog to fit, and preselects a row. Apply, a double-click and the default button all lead to
 * applyAndClose, which reads the current index back into the copied rows.
 */
#include "ui/AssignmentDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tqc {

AssignmentDialog::AssignmentDialog(const QString& title, const QStringList& headings,
                                   const QList<PickRow>& rows, int preselected, QWidget* parent)
    : QDialog(parent)
    , m_rows(rows) {
    setObjectName(QStringLiteral("frmAssign"));
    setWindowTitle(title);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lstAssign"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setColumnCount(int(headings.size()));
    m_list->setHeaderLabels(headings);
    for (const PickRow& row : rows) {
        auto* item = new QTreeWidgetItem(m_list, QStringList{row.code, row.label});
        // With two headings the tooltip goes on the label column and shows the label; with one it
        // shows the code on the only column.
        item->setToolTip(headings.size() > 1 ? 1 : 0, headings.size() > 1 ? row.label : row.code);
    }
    // Every column as wide as its longest entry, so no label is cut short.
    m_list->header()->setStretchLastSection(true);
    int contentWidth = 2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < m_list->columnCount(); ++column) {
        m_list->resizeColumnToContents(column);
        // Each column gets 16 pixels of padding and is at least 90 wide: a 60-pixel fit becomes
        // 90, a 100-pixel one 116.
        m_list->setColumnWidth(column, qMax(m_list->columnWidth(column) + 16, 90));
        contentWidth += m_list->columnWidth(column);
    }
    m_list->setMinimumWidth(qMax(280, contentWidth));
    if (preselected >= 0 && preselected < rows.size()) {
        m_list->setCurrentItem(m_list->topLevelItem(preselected));
        m_list->scrollToItem(m_list->currentItem());
    }
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &AssignmentDialog::applyAndClose);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* apply = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    apply->setObjectName(QStringLiteral("cmdApply"));
    apply->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(apply, &QPushButton::clicked, this, &AssignmentDialog::applyAndClose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    setMinimumHeight(240);
    resize(minimumSizeHint().width(), 360);
}

void AssignmentDialog::applyAndClose() {
    const QModelIndex current = m_list->currentIndex();
    // The current row indexes m_rows because the items were added in the same order; a current
    // item left unselected gives no pick, yet the dialog still accepts.
    if (current.isValid() && m_list->currentItem()->isSelected())
        m_picked = m_rows.at(current.row());
    accept();
}

} // namespace tqc
