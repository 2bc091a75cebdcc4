#pragma once

#include <QWidget>

#include <functional>

namespace tqc {

class Connections;
class OptionBindings;
class OptionsForm;
class ServerBlock;
class UserPrompt;

// The "Connections" page of the options dialog: the target and source databases with their
// connection tests ("Data Connections"), and the server login ("Database Server Login").
class ConnectionsPage : public QWidget {
    Q_OBJECT
public:
    ConnectionsPage(OptionsForm& form, OptionBindings& bindings, Connections& connections,
                    UserPrompt& prompt, std::function<void()> showSourceEditor,
                    QWidget* parent = nullptr);

    // Each database shows the boxes of its chosen option.
    void showChosenKinds();

private:
    QWidget* buildConnections();
    QWidget* buildServerLogin();
    void testTarget();
    void testSource();

    OptionsForm& m_form;
    OptionBindings& m_bindings;
    Connections& m_connections;
    UserPrompt& m_prompt;
    std::function<void()> m_showSourceEditor;
    ServerBlock* m_target = nullptr;
    ServerBlock* m_source = nullptr;
};

} // namespace tqc
