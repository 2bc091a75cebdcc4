#pragma once

#include "options/OptionsForm.h"

#include <QDialog>

#include <array>
#include <functional>
#include <variant>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace tqc {

class Connections;
class UserPrompt;
struct SettingKey;

// Windows of other parts that the options dialog opens; an empty one leaves its button doing
// nothing.
struct OptionsDialogSeams {
    std::function<void()> ShowDataFileLoader;      // "Monitor"
    std::function<void()> ShowFileLoadingSettings; // "Settings" of "Data File Loading"
    std::function<void()> ShowSourceEditor;        // "Source DB Viewer/Editor"
};

// The widgets of one measurement mapping row.
struct MappingRowWidgets {
    QCheckBox* active;
    QLineEdit* field;
    QPushButton* pickField;
    QLineEdit* item;
    QPushButton* pickItem;
    QLineEdit* desc;
    QLineEdit* conv;
};

// frmOptions, " Travenor QC Options": shows the OptionsForm's values and writes every change
// back into it. Modal; "&Apply" saves after a successful target test, "&Cancel" saves nothing.
// In configuration mode both end with their closing message (the caller then ends the program).
class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    OptionsDialog(OptionsForm& form, Connections& connections, UserPrompt& prompt, bool configMode,
                  OptionsDialogSeams seams = {}, QWidget* parent = nullptr);

    void reject() override; // "&Cancel", Escape and the window's close button

    // The background of a box that "Lock editing" has locked.
    static QColor lockedColour() { return QColor(238, 238, 238); }

    // The frames scroll, Apply and Cancel stay below them. The full size shows every frame
    // without scrolling; the dialog opens at it where the screen allows, else at what fits.
    static constexpr QSize MinimumSize{640, 420};
    QSize FullSize() const;
    QSize DefaultSizeOn(const QSize& availableScreen) const;

private:
    using Control = std::variant<QLineEdit*, QSpinBox*, QCheckBox*, QButtonGroup*, QComboBox*>;
    struct Binding {
        const SettingKey* key;
        Control control;
    };

    QScrollArea* m_frames = nullptr;
    QLayout* m_buttonRow = nullptr;

    QWidget* BuildConnections();
    QWidget* BuildServerLogin();
    QWidget* BuildFileLoading();
    QWidget* BuildCollection();
    QWidget* BuildDataTags();
    QWidget* BuildMappings();
    QWidget* BuildMisc();
    QGroupBox* BuildTagGroup(const QString& title, const char* optionKey, const char* fieldKey,
                             const QString& secondOption, QLineEdit*& field);

    template <typename W> W* bound(W* control, const char* section, const QString& key);
    QButtonGroup* boundOptions(const char* section, const char* key,
                               std::initializer_list<QWidget*> buttons);

    void ShowValues();
    void CollectValues();
    void ApplyRules();
    void SetLocked(bool locked);
    void ItemCodeEdited(QLineEdit* box);

    void TestTarget();
    void TestSource();
    void PickFile(QLineEdit* box, const QString& title, const QString& filter);
    bool OpenConfigConnection();
    void AssignSourceType();
    void AssignSourceField(int row);
    void AssignDevice();
    void AssignItem(int row);
    void ResetReservedFlags();
    void ShowFileLoadingSettings();
    void Apply();

    OptionsForm& m_form;
    Connections& m_connections;
    UserPrompt& m_prompt;
    const bool m_configMode;
    OptionsDialogSeams m_seams;
    QList<Binding> m_bindings;
    bool m_showing = false; // values are being put on screen: no rules run in between

    QButtonGroup* m_targetOption = nullptr;
    QButtonGroup* m_sourceOption = nullptr;
    QButtonGroup* m_machineOption = nullptr;
    QButtonGroup* m_productOption = nullptr;
    QButtonGroup* m_udf1Option = nullptr;
    QButtonGroup* m_udf2Option = nullptr;
    QList<QWidget*> m_targetFileRow, m_targetServerRows, m_sourceFileRow, m_sourceServerRows;
    QLineEdit* m_advFile = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_database = nullptr;
    QLineEdit* m_sourceFile = nullptr;
    QLineEdit* m_sourceServer = nullptr;
    QLineEdit* m_sourceDatabase = nullptr;
    QLabel* m_serverType = nullptr;
    QPushButton* m_sourceEditor = nullptr;
    QPushButton* m_monitor = nullptr;
    QCheckBox* m_pollEnable = nullptr;
    QSpinBox* m_pollRate = nullptr;
    QCheckBox* m_ageEnable = nullptr;
    QSpinBox* m_maxAge = nullptr;
    QLineEdit* m_sourceType = nullptr;
    QLineEdit* m_deviceCode = nullptr;
    QLineEdit* m_machineField = nullptr;
    QLineEdit* m_productField = nullptr;
    QLineEdit* m_udf1Field = nullptr;
    QLineEdit* m_udf2Field = nullptr;
    QCheckBox* m_machineLock = nullptr;
    QCheckBox* m_defaultsOverride = nullptr;
    QCheckBox* m_lockEditing = nullptr;
    std::array<MappingRowWidgets, MappingRowCount> m_rows{};
};

} // namespace tqc
