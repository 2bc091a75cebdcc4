#pragma once

#include <QList>
#include <QObject>

#include <initializer_list>
#include <variant>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace tqc {

struct Settings;
struct SettingKey;

// Ties the controls of the options dialog to their settings keys: puts the values being edited on
// screen, and writes what the screen shows back into them in each key's stored form.
class OptionBindings : public QObject {
    Q_OBJECT
public:
    explicit OptionBindings(Settings& values, QObject* parent = nullptr);

    // `control` shows the key `key` of section `section`; handed back for further setting up.
    template <typename W> W* bind(W* control, const char* section, const QString& key) {
        add(control, section, key);
        return control;
    }
    // Option buttons that show one key as the index of the chosen button (from 0, in this
    // order). A newly chosen option is a change the enabling rules follow.
    QButtonGroup* bindOptions(const char* section, const QString& key,
                              std::initializer_list<QAbstractButton*> buttons);
    // A check box whose changes the enabling rules follow.
    void watch(QCheckBox* box);

    void showValues();
    void collectValues();

signals:
    // An option or a watched check box changed on screen (not while the values are being shown):
    // the enabling rules run again.
    void choiceChanged();

private:
    using BoundControl = std::variant<QLineEdit*, QSpinBox*, QCheckBox*, QButtonGroup*, QComboBox*>;
    struct Binding {
        const SettingKey* key;
        BoundControl control;
    };
    void add(BoundControl control, const char* section, const QString& key);
    void tellChoice();

    Settings& m_values;
    QList<Binding> m_bindings;
    bool m_showing = false; // values are being put on screen: no rules run in between
};

} // namespace tqc
