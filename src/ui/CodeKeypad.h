#pragma once

#include <QFrame>

class QGridLayout;
class QLabel;
class QLineEdit;

namespace tqc {

class SetupAccess;

// pnlCode: the code panel with its keypad, over the main window. It asks for the day's setup
// code before the options, and for the passcode before closing; SetupAccess decides what the
// keys do and when the panel shows.
class CodeKeypad : public QFrame {
    Q_OBJECT
public:
    // Takes its fonts from `parent`, whose font must be set before.
    CodeKeypad(SetupAccess& setup, QWidget* parent);

    // Caption, display and visibility as SetupAccess has them now; a panel that shows takes the
    // keyboard into its display.
    void showState();

private:
    void buildKeys(QGridLayout* grid);

    SetupAccess& m_setup;
    QLabel* m_caption = nullptr;
    QLineEdit* m_display = nullptr;
};

} // namespace tqc
