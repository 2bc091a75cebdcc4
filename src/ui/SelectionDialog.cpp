/*
 * Runs the modal picker that lists values from SelectionQueries for one SelectionKind. Kinds with
 * types show a type combo, and changing it refills the value list. Making a row current copies its
 * code into the Setting box, and setting() returns that box's text. For typed kinds the box is
 * read-only, so a setting comes only from the list; otherwise it may be typed. OK refuses an empty
 * setting, and after acceptance the caller reads setting(), typeCode() and saveAsMachineDefault().
 */
#include "ui/SelectionDialog.h"

#include "control/SelectionQueries.h"
#include "platform/UserPrompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tqc {

SelectionDialog::SelectionDialog(SelectionKind kind, SelectionQueries& queries,
                                 const QString& current, const QString& currentType,
                                 bool defaultsSwitch, UserPrompt& prompt, QWidget* parent)
    : QDialog(parent)
    , m_kind(kind)
    , m_queries(queries)
    , m_current(current)
    , m_prompt(prompt)
    , m_typeLabel(new QLabel(QStringLiteral("Type")))
    , m_type(new QComboBox)
    , m_values(new QTreeWidget)
    , m_setting(new QLineEdit)
    , m_default(new QCheckBox(QStringLiteral("Make setting the new system machine default."))) {
    setObjectName(QStringLiteral("frmSelect"));
    setWindowTitle(selectionCaption(kind));
    setModal(true);

    m_type->setObjectName(QStringLiteral("pvcType"));
    m_values->setObjectName(QStringLiteral("pvlSelect"));
    m_values->setRootIsDecorated(false);
    m_values->setHeaderHidden(true);
    // Each item carries the code and the description, but with one column only the code is shown.
    m_values->setColumnCount(selectionHasTypes(kind) ? 2 : 1);
    m_values->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_setting->setObjectName(QStringLiteral("txtSetting"));
    m_default->setObjectName(QStringLiteral("chkDefault"));

    auto* ok = new QPushButton(QStringLiteral("&OK"));
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"));
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(ok, &QPushButton::clicked, this, &SelectionDialog::confirmSetting);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The item is null when the list is cleared or left without a current row; then the Setting
    // box keeps its text.
    connect(m_values, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            m_setting->setText(item->text(0));
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_typeLabel);
    layout->addWidget(m_type);
    layout->addWidget(m_values, 1);
    layout->addWidget(new QLabel(QStringLiteral("Setting")));
    layout->addWidget(m_setting);
    layout->addWidget(m_default);
    layout->addLayout(buttons);
    resize(420, 380);
    setMinimumHeight(300); // the width never cuts a caption: the layout keeps it

    // Machines and products are picked from the list; a UDF may be typed new.
    if (selectionHasTypes(kind)) {
        m_setting->setReadOnly(true);
        const QList<SelectionEntry> types = m_queries.selectionTypes(kind);
        for (const SelectionEntry& type : types)
            m_type->addItem(type.code + QStringLiteral("  -  ") + type.description, type.code);
        // The preselection is made before the signal is connected, so it does not trigger a fill;
        // the single fillValues call below fills the list.
        m_type->setCurrentIndex(preselectedRow(types, currentType));
        connect(m_type, &QComboBox::currentIndexChanged, this, &SelectionDialog::fillValues);
    } else {
        m_typeLabel->hide();
        m_type->hide();
    }
    // For kinds without types, typeCode() is empty, so the values are queried with an empty type
    // code.
    fillValues();

    // The box's enabled state is checked in saveAsMachineDefault, so with defaultsSwitch false it
    // is disabled and unticked and can never yield true.
    m_default->setVisible(kind != SelectionKind::Machine);
    m_default->setEnabled(defaultsSwitch);
    m_default->setChecked(defaultsSwitch);
}

void SelectionDialog::fillValues() {
    m_values->clear();
    const QList<SelectionEntry> values = m_queries.selectionValues(m_kind, typeCode());
    for (const SelectionEntry& value : values)
        m_values->addTopLevelItem(new QTreeWidgetItem({value.code, value.description}));
    // When the current value is not in the list, the row is negative, no row is made current and
    // the Setting box keeps what it had.
    const int row = preselectedRow(values, m_current);
    if (row >= 0)
        m_values->setCurrentItem(m_values->topLevelItem(row));
}

QString SelectionDialog::setting() const {
    return m_setting->text();
}

QString SelectionDialog::typeCode() const {
    return selectionHasTypes(m_kind) ? m_type->currentData().toString() : QString();
}

bool SelectionDialog::saveAsMachineDefault() const {
    // This is false for machines whatever the box shows, and also false whenever the box was
    // disabled by defaultsSwitch.
    return m_kind != SelectionKind::Machine && m_default->isEnabled() && m_default->isChecked();
}

void SelectionDialog::confirmSetting() {
    // Only a completely empty text is refused; a setting of spaces is accepted.
    if (m_setting->text().isEmpty()) {
        m_prompt.inform(QStringLiteral("Setting cannot be blank"));
        return;
    }
    accept();
}

} // namespace tqc
