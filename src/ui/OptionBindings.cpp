/*
 * Keeps a list of controls, each paired with a settings key, and moves values both ways.
 * showValues writes each key's stored text into its control, and collectValues reads every control
 * back and assigns the text to its key. tellChoice signals user changes and stays muted while
 * showValues is filling the controls.
 */
#include "ui/OptionBindings.h"

#include "settings/SettingKeys.h"
#include "settings/SettingValue.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

namespace tqc {

OptionBindings::OptionBindings(Settings& values, QObject* parent)
    : QObject(parent)
    , m_values(values) {}

void OptionBindings::add(BoundControl control, const char* section, const QString& key) {
    // The section and key must name a known setting; debug builds stop here when they do not.
    const SettingKey* settingKey = findSettingKey(QLatin1String(section), key);
    Q_ASSERT(settingKey);
    m_bindings.append({settingKey, control});
}

QButtonGroup* OptionBindings::bindOptions(const char* section, const QString& key,
                                          std::initializer_list<QAbstractButton*> buttons) {
    auto* group = new QButtonGroup(this);
    group->setObjectName(key);
    int index = 0;
    // Button ids follow list order from 0, matching the stored option index.
    for (QAbstractButton* button : buttons)
        group->addButton(button, index++);
    connect(group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        // Only the newly checked button signals, so one switch of option emits a single change.
        if (checked)
            tellChoice();
    });
    return bind(group, section, key);
}

void OptionBindings::watch(QCheckBox* box) {
    connect(box, &QCheckBox::toggled, this, &OptionBindings::tellChoice);
}

void OptionBindings::tellChoice() {
    if (!m_showing)
        emit choiceChanged();
}

void OptionBindings::showValues() {
    // Set while filling, so toggles caused by filling do not reach choiceChanged.
    m_showing = true;
    for (const Binding& binding : m_bindings) {
        const QString text = binding.key->storedText(m_values);
        std::visit(
            [&text](auto* control) {
                using W = std::remove_pointer_t<decltype(control)>;
                if constexpr (std::is_same_v<W, QLineEdit>) {
                    control->setText(text);
                } else if constexpr (std::is_same_v<W, QSpinBox>) {
                    // An unparsable number shows as 0, since toInt returns 0 on failure.
                    control->setValue(text.toInt());
                } else if constexpr (std::is_same_v<W, QCheckBox>) {
                    bool checked = false;
                    (void)settingToBool(text, checked); // an empty row flag is clear
                    control->setChecked(checked);
                } else if constexpr (std::is_same_v<W, QButtonGroup>) {
                    // Any index without its own option selects the first.
                    QAbstractButton* button = control->button(text.toInt());
                    (button ? button : control->button(0))->setChecked(true);
                } else {
                    // A combo box selects the entry whose data matches the text; findData gives -1
                    // when none does, and that is clamped to the first entry.
                    control->setCurrentIndex(qMax(0, control->findData(text)));
                }
            },
            binding.control);
    }
    m_showing = false;
}

void OptionBindings::collectValues() {
    for (const Binding& binding : m_bindings) {
        // Each control gives back text in stored form: a checked box as "-1" and a clear one as
        // "0", a button group its checked id (none checked gives -1, stored as 0), and a combo box
        // its current item data.
        const QString text = std::visit(
            [](auto* control) -> QString {
                using W = std::remove_pointer_t<decltype(control)>;
                if constexpr (std::is_same_v<W, QLineEdit>)
                    return control->text();
                else if constexpr (std::is_same_v<W, QSpinBox>)
                    return QString::number(control->value());
                else if constexpr (std::is_same_v<W, QCheckBox>)
                    return QLatin1String(control->isChecked() ? "-1" : "0");
                else if constexpr (std::is_same_v<W, QButtonGroup>)
                    return QString::number(qMax(0, control->checkedId()));
                else
                    return control->currentData().toString();
            },
            binding.control);
        // A number box left empty keeps the value the file had.
        (void)binding.key->assign(text, m_values);
    }
}

} // namespace tqc
