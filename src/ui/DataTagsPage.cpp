/*
 * Builds the data tags page: source type and device code boxes, four tag groups, the mappings
 * frame, the validation options and the defaults checkboxes, most of them registered with
 * OptionBindings under the data mapping section. The "..." buttons open an AssignmentDialog list.
 * Device and item lists come from a config connection opened on the target values now on screen,
 * which OptionBindings::collectValues gathers first, and that connection is closed again after the
 * pick. applyEnabling and setLocked only switch the boxes kept as members, so buildTagGroup hands
 * each field box back through a reference parameter.
 */
#include "ui/DataTagsPage.h"

#include "db/ConnectionParameters.h"
#include "db/Connections.h"
#include "options/OptionsForm.h"
#include "platform/UserPrompt.h"
#include "settings/SettingsFile.h"
#include "ui/AssignmentDialog.h"
#include "ui/MappingsFrame.h"
#include "ui/NamedWidget.h"
#include "ui/OptionBindings.h"
#include "ui/OptionsControls.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tqc {

namespace {

// Short alias for the section key passed with every binding on this page.
const char* const Dm = SectionDataMapping;

} // namespace

DataTagsPage::DataTagsPage(OptionsForm& form, OptionBindings& bindings, Connections& connections,
                           UserPrompt& prompt, QWidget* parent)
    : QWidget(parent)
    , m_form(form)
    , m_bindings(bindings)
    , m_connections(connections)
    , m_prompt(prompt) {
    auto* frame = named(new QGroupBox(QStringLiteral(
                            "Data Tag Configuration/Measurement Mappings/Validation Parameters")),
                        QStringLiteral("fraDataTags"));
    auto* layout = new QVBoxLayout(frame);

    // The bound box is kept as a member so setLocked and the pick handlers can reach it later.
    m_sourceType = m_bindings.bind(named(new QLineEdit, QStringLiteral("txtSourceType")), Dm,
                                   QStringLiteral("dbSourceType"));
    m_deviceCode = m_bindings.bind(named(new QLineEdit, QStringLiteral("txtDeviceCode")), Dm,
                                   QStringLiteral("DeviceCode"));
    for (QLineEdit* box : {m_sourceType, m_deviceCode})
        box->setMaximumWidth(160);
    auto* pickType = pickButton(QStringLiteral("cmdSourceType"));
    auto* pickDevice = pickButton(QStringLiteral("cmdDeviceCode"));
    layout->addWidget(row({new QLabel(QStringLiteral("Source Type")), m_sourceType, pickType,
                           new QLabel(QStringLiteral("Device Code")), m_deviceCode, pickDevice}));
    connect(pickType, &QPushButton::clicked, this, &DataTagsPage::assignSourceType);
    connect(pickDevice, &QPushButton::clicked, this, &DataTagsPage::assignDevice);

    layout->addLayout(buildTagGroups());
    m_mappings = new MappingsFrame(m_bindings);
    layout->addWidget(m_mappings);
    // The frame only signals which row wants a pick; this page owns the dialogs and the config
    // connection, and writes the result back into that row's boxes.
    connect(m_mappings, &MappingsFrame::fieldPickRequested, this, &DataTagsPage::assignSourceField);
    connect(m_mappings, &MappingsFrame::itemPickRequested, this, &DataTagsPage::assignItem);

    auto* off =
        named(new QRadioButton(QStringLiteral("OFF (Ignore)")), QStringLiteral("optValidationOff"));
    auto* del = named(new QRadioButton(QStringLiteral("ON (Delete)")),
                      QStringLiteral("optValidationDelete"));
    auto* exclude = named(new QRadioButton(QStringLiteral("ON (Exclude)")),
                          QStringLiteral("optValidationExclude"));
    // The three options are bound to the single ValidationMode key in the order off, delete,
    // exclude.
    m_bindings.bindOptions(Dm, QStringLiteral("ValidationMode"), {off, del, exclude});
    layout->addWidget(row({new QLabel(QStringLiteral("Validation Mode >")), off, del, exclude}));

    auto* lockEditing =
        named(new QCheckBox(QStringLiteral("Lock editing")), QStringLiteral("chkLockEditing"));
    auto* hint = new QLabel(QStringLiteral("Use (...) buttons to make assignments"));
    // The disabled hint label is drawn greyed, so it reads as a note rather than a control.
    hint->setEnabled(false);
    layout->addWidget(row({lockEditing, hint}));
    // Lock editing is not passed to the bindings; it only toggles the lock state of the boxes for
    // as long as the page exists.
    connect(lockEditing, &QCheckBox::toggled, this, &DataTagsPage::setLocked);

    auto* switchBox = m_bindings.bind(
        named(new QCheckBox(QStringLiteral("Allow machine setup (sample settings)")),
              QStringLiteral("chkDefaultsSwitch")),
        Dm, QStringLiteral("DefaultsSwitch"));
    // Kept as a member because applyEnabling switches it together with the machine lock.
    m_defaultsOverride =
        m_bindings.bind(named(new QCheckBox(QStringLiteral("Allow over-rides (sample settings)")),
                              QStringLiteral("chkDefaultsOverride")),
                        Dm, QStringLiteral("DefaultsOverride"));
    layout->addWidget(row({switchBox, m_defaultsOverride}));

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(frame);
    page->addStretch();
}

// The four tag groups side by side; the machine's also carries "Lock".
QLayout* DataTagsPage::buildTagGroups() {
    auto* groups = new QGridLayout;
    // buildTagGroup stores the created field box in m_machineField through its reference
    // parameter.
    QGroupBox* machine = buildTagGroup(QStringLiteral("Machine"), "MachineOption", "MachineField",
                                       QStringLiteral("Use Selection Mode"), m_machineField);
    m_machineLock = m_bindings.bind(
        named(new QCheckBox(QStringLiteral("Lock")), QStringLiteral("chkMachineLock")), Dm,
        QStringLiteral("MachineLock"));
    // The cast holds because buildTagGroup always gives a group a QGridLayout; row 3 is the free
    // row below the first option (0), the field box (1) and the second option (2), and it spans
    // both columns.
    static_cast<QGridLayout*>(machine->layout())->addWidget(m_machineLock, 3, 0, 1, 2);
    groups->addWidget(machine, 0, 0);
    groups->addWidget(buildTagGroup(QStringLiteral("Product"), "ProductOption", "ProductField",
                                    QStringLiteral("Use System Default"), m_productField),
                      0, 1);
    groups->addWidget(buildTagGroup(QStringLiteral("UDF1"), "UDF1Option", "UDF1Field",
                                    QStringLiteral("Use System Default"), m_udf1Field),
                      0, 2);
    groups->addWidget(buildTagGroup(QStringLiteral("UDF2"), "UDF2Option", "UDF2Field",
                                    QStringLiteral("Use System Default"), m_udf2Field),
                      0, 3);
    return groups;
}

QGroupBox* DataTagsPage::buildTagGroup(const QString& title, const char* optionKey,
                                       const char* fieldKey, const QString& secondOption,
                                       QLineEdit*& field) {
    // Object names derive from the title: "Product" gives fraProduct, optProductField and
    // optProductDefault, and the field key "ProductField" gives txtProductField.
    auto* group = named(new QGroupBox(title), QStringLiteral("fra") + title);
    auto* grid = new QGridLayout(group);
    auto* useField = named(new QRadioButton(QStringLiteral("Use Source Field")),
                           QStringLiteral("opt") + title + QStringLiteral("Field"));
    auto* other = named(new QRadioButton(secondOption),
                        QStringLiteral("opt") + title + QStringLiteral("Default"));
    // "Use Source Field" is bound first and the second option second, in the order passed to
    // bindOptions.
    m_bindings.bindOptions(Dm, QLatin1String(optionKey), {useField, other});
    // Assigning through the reference fills the caller's member, such as m_udf1Field.
    field = m_bindings.bind(named(new QLineEdit, QStringLiteral("txt") + QLatin1String(fieldKey)),
                            Dm, QLatin1String(fieldKey));
    field->setMinimumWidth(80);
    field->setMaximumWidth(140);
    // The field box stands under its option, indented, so four groups fit side by side.
    grid->addWidget(useField, 0, 0, 1, 2);
    // Column 0 stays empty except for the spanning radio buttons, so its 16-pixel minimum indents
    // the field box in column 1.
    grid->setColumnMinimumWidth(0, 16);
    grid->addWidget(field, 1, 1);
    grid->addWidget(other, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    return group;
}

void DataTagsPage::applyEnabling(const OptionsEnabling& enabling) {
    m_machineField->setEnabled(enabling.machineField);
    m_machineLock->setEnabled(enabling.machineLockAndOverride);
    m_defaultsOverride->setEnabled(enabling.machineLockAndOverride);
    m_productField->setEnabled(enabling.productField);
    m_udf1Field->setEnabled(enabling.udf1Field);
    m_udf2Field->setEnabled(enabling.udf2Field);
}

void DataTagsPage::setLocked(bool locked) {
    // Only these three boxes and every mapping row's field, item and description are locked; the
    // product and UDF field boxes are not.
    for (QLineEdit* box : {m_deviceCode, m_sourceType, m_machineField})
        lockBox(box, locked);
    for (const MappingRowWidgets& widgets : m_mappings->rows())
        for (QLineEdit* box : {widgets.field, widgets.item, widgets.desc})
            lockBox(box, locked);
}

void DataTagsPage::fillMissingDescriptions() {
    // A row counts as missing only when it has an item code and no description; a row with item
    // "A1" and an empty description qualifies, while an empty row does not.
    const auto missing = [](const MappingRowWidgets& widgets) {
        return !widgets.item->text().isEmpty() && widgets.desc->text().isEmpty();
    };
    const auto& rows = m_mappings->rows();
    // The connection is opened only when at least one row needs a description; if it fails to
    // open, the rows stay as they are and the operator is not told.
    if (std::none_of(rows.cbegin(), rows.cend(), missing) || !openConfigConnection())
        return;
    for (const MappingRowWidgets& widgets : rows)
        if (missing(widgets))
            widgets.desc->setText(
                inspItemDescription(m_connections.configConnection(), widgets.item->text()));
    // One connection serves every row and is closed after the last lookup.
    m_connections.closeConfigConnection();
}

// The lists of the target database come from the connection on screen, not the relay's own.
bool DataTagsPage::openConfigConnection() {
    // Collecting first means targetSpec reads what the connection boxes hold now, including
    // unsaved edits.
    m_bindings.collectValues();
    m_connections.openConfigConnection(targetSpec(m_form.values));
    // Success is judged by whether the connection is open after the attempt.
    return m_connections.configConnection().isOpen();
}

void DataTagsPage::assignSourceType() {
    QList<PickRow> rows;
    // Source types come from a fixed choice list, so this pick needs no database connection.
    for (const SourceTypeChoice& choice : sourceTypeChoices())
        rows.append({choice.code, choice.label});
    AssignmentDialog dialog(QStringLiteral("Source Type Assignment"),
                            {QStringLiteral("Code"), QStringLiteral("Source Type")}, rows, -1,
                            this);
    dialog.exec();
    const std::optional<PickRow> picked = dialog.picked();
    if (!picked)
        return;
    m_sourceType->setText(picked->code);
    // A pick also copies the matching choice's machine column into the machine field box, which
    // overwrites any field typed there.
    for (const SourceTypeChoice& choice : sourceTypeChoices())
        if (choice.code == picked->code)
            m_machineField->setText(choice.machineColumn);
}

void DataTagsPage::assignSourceField(int index) {
    const QString type = m_sourceType->text();
    QList<PickRow> rows;
    // The field list depends on the source type currently in its box, not on the saved value.
    for (const QString& field : sourceFieldsOf(type))
        rows.append({field, {}});
    QLineEdit* box = m_mappings->rowAt(index).field;
    AssignmentDialog dialog(QStringLiteral("Source Field Assignment"), {sourceFieldHeading(type)},
                            rows, rowOfCode(rows, box->text()), this);
    dialog.exec();
    if (const std::optional<PickRow> picked = dialog.picked())
        box->setText(picked->code);
}

void DataTagsPage::assignDevice() {
    // On failure the operator is told and no dialog opens.
    if (!openConfigConnection()) {
        m_prompt.inform(OptionsTexts::ConfigConnectionFailed,
                        OptionsTexts::ConfigConnectionFailedTitle);
        return;
    }
    const QList<PickRow> rows = deviceRows(m_connections.configConnection());
    AssignmentDialog dialog(QStringLiteral("Device Code Assignment"),
                            {QStringLiteral("Device"), QStringLiteral("Description")}, rows,
                            rowOfCode(rows, m_deviceCode->text()), this);
    dialog.exec();
    if (const std::optional<PickRow> picked = dialog.picked())
        m_deviceCode->setText(picked->code);
    // The connection stays open only for the time the dialog is shown.
    m_connections.closeConfigConnection();
}

void DataTagsPage::assignItem(int index) {
    if (!openConfigConnection()) {
        m_prompt.inform(OptionsTexts::ConfigConnectionFailed,
                        OptionsTexts::ConfigConnectionFailedTitle);
        return;
    }
    const MappingRowWidgets& widgets = m_mappings->rowAt(index);
    const QList<PickRow> rows = inspectionItemRows(m_connections.configConnection());
    // An empty item code matches the "No Assignment (Null)" row.
    AssignmentDialog dialog(QStringLiteral("Measurement Assignment"),
                            {QStringLiteral("Item"), QStringLiteral("Description")}, rows,
                            rowOfCode(rows, widgets.item->text().trimmed()), this);
    dialog.exec();
    if (const std::optional<PickRow> picked = dialog.picked()) {
        widgets.item->setText(picked->code);
        // Picking the empty-code row clears the description instead of copying that row's label.
        widgets.desc->setText(picked->code.isEmpty() ? QString() : picked->label);
    }
    m_connections.closeConfigConnection();
}

} // namespace tqc
