#pragma once

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLayout;
class QLineEdit;

namespace tqc {

class Connections;
class MappingsFrame;
class OptionBindings;
class OptionsForm;
class UserPrompt;
struct OptionsEnabling;

// The "Data Tags and Mappings" page of the options dialog: the source type and device code, where
// the machine, product and UDF tags come from, the measurement mappings with their limits, and the
// validation mode. Its "..." buttons pick from the assignment lists, some of them read from the
// target database on screen.
class DataTagsPage : public QWidget {
    Q_OBJECT
public:
    DataTagsPage(OptionsForm& form, OptionBindings& bindings, Connections& connections,
                 UserPrompt& prompt, QWidget* parent = nullptr);

    // Mapping rows with an item code but no description take the item library's description.
    void fillMissingDescriptions();
    void applyEnabling(const OptionsEnabling& enabling);

private:
    QGroupBox* buildTagGroup(const QString& title, const char* optionKey, const char* fieldKey,
                             const QString& secondOption, QLineEdit*& field);
    QLayout* buildTagGroups();
    void setLocked(bool locked);
    bool openConfigConnection();
    void assignSourceType();
    void assignSourceField(int index);
    void assignDevice();
    void assignItem(int index);

    OptionsForm& m_form;
    OptionBindings& m_bindings;
    Connections& m_connections;
    UserPrompt& m_prompt;
    QLineEdit* m_sourceType = nullptr;
    QLineEdit* m_deviceCode = nullptr;
    QLineEdit* m_machineField = nullptr;
    QLineEdit* m_productField = nullptr;
    QLineEdit* m_udf1Field = nullptr;
    QLineEdit* m_udf2Field = nullptr;
    QCheckBox* m_machineLock = nullptr;
    QCheckBox* m_defaultsOverride = nullptr;
    MappingsFrame* m_mappings = nullptr;
};

} // namespace tqc
