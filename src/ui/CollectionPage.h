#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace tqc {

class Connections;
class OptionBindings;
class OptionsForm;
class UserPrompt;
struct OptionsEnabling;

// The "Collection" page of the options dialog: the data-file loader's windows ("Data File
// Loading") and how and when new samples are scanned ("Data Collection/Processing"), with the
// reset of SODIM reservations.
class CollectionPage : public QWidget {
    Q_OBJECT
public:
    CollectionPage(OptionsForm& form, OptionBindings& bindings, Connections& connections,
                   UserPrompt& prompt, std::function<void()> showDataFileLoader,
                   std::function<void()> showFileLoadingSettings, QWidget* parent = nullptr);

    void applyEnabling(const OptionsEnabling& enabling);
    // "Monitor" works only while data-file loading is enabled.
    void showMonitorEnabled();

private:
    QWidget* buildFileLoading();
    QWidget* buildCollection();
    void openFileLoadingSettings();
    void resetReservedFlags();

    OptionsForm& m_form;
    OptionBindings& m_bindings;
    Connections& m_connections;
    UserPrompt& m_prompt;
    std::function<void()> m_showDataFileLoader;
    std::function<void()> m_showFileLoadingSettings;
    QPushButton* m_monitor = nullptr;
    QSpinBox* m_pollRate = nullptr;
    QSpinBox* m_maxAge = nullptr;
};

} // namespace tqc
