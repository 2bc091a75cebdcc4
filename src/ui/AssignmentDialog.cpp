#include "ui/AssignmentDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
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
        item->setToolTip(headings.size() > 1 ? 1 : 0, headings.size() > 1 ? row.label : row.code);
    }
    m_list->header()->setStretchLastSection(true);
    m_list->resizeColumnToContents(0);
    m_list->setColumnWidth(0, qMax(m_list->columnWidth(0) + 16, 90));
    if (preselected >= 0 && preselected < rows.size()) {
        m_list->setCurrentItem(m_list->topLevelItem(preselected));
        m_list->scrollToItem(m_list->currentItem());
    }
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &AssignmentDialog::Apply);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* apply = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    apply->setObjectName(QStringLiteral("cmdApply"));
    apply->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(apply, &QPushButton::clicked, this, &AssignmentDialog::Apply);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    setMinimumSize(320, 240);
    resize(headings.size() > 1 ? 460 : 320, 360);
}

void AssignmentDialog::Apply() {
    const QModelIndex current = m_list->currentIndex();
    if (current.isValid() && m_list->currentItem()->isSelected())
        m_picked = m_rows.at(current.row());
    accept();
}

} // namespace tqc
