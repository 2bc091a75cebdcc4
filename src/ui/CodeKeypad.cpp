/*
 * Builds the code-entry panel: a caption, a line edit and a grid of digit and command keys, all
 * forwarding to a SetupAccess that holds the entered text and decides the state. Key presses and
 * typing go to SetupAccess, and its displayChanged signal writes the text back. showState copies
 * the caption, text and visibility from it. The panel starts hidden until showState says
 * otherwise.
 */
#include "ui/CodeKeypad.h"

#include "control/SetupAccess.h"
#include "ui/NamedWidget.h"
#include "ui/PanelStyle.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tqc {

CodeKeypad::CodeKeypad(SetupAccess& setup, QWidget* parent)
    : QFrame(parent)
    , m_setup(setup) {
    setObjectName(QStringLiteral("pnlCode"));
    setFrameShape(QFrame::Box);
    setLineWidth(2);
    setAutoFillBackground(true);
    auto* grid = new QGridLayout(this);

    m_caption = named(new QLabel(this), QStringLiteral("lblCodeCaption"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setFont(scaledFont(font(), 1.4, true));
    paintLabel(m_caption, PanelText, PanelBackground);
    auto* header =
        named(new QLabel(QStringLiteral("Security Code"), this), QStringLiteral("lblCodeHeader"));
    m_display = named(new QLineEdit(this), QStringLiteral("txtCode"));
    m_display->setAlignment(Qt::AlignCenter);
    m_display->setFont(scaledFont(font(), 1.6, true));
    connect(m_display, &QLineEdit::textEdited, &m_setup, &SetupAccess::setDisplayText);
    connect(m_display, &QLineEdit::returnPressed, &m_setup, &SetupAccess::pressEnter);
    // Skips setText when the text already matches, so the edit the user just typed, echoed back,
    // keeps its cursor position.
    connect(&m_setup, &SetupAccess::displayChanged, this, [this](const QString& text) {
        if (m_display->text() != text)
            m_display->setText(text);
    });

    // Rows 0 to 2 span all four columns; the keys take rows 3 to 6.
    grid->addWidget(m_caption, 0, 0, 1, 4);
    grid->addWidget(header, 1, 0, 1, 4);
    grid->addWidget(m_display, 2, 0, 1, 4);
    buildKeys(grid);
    adjustSize();
    hide();
}

// The digits as on a telephone keypad, 0 wide along the bottom; the commands down the right.
void CodeKeypad::buildKeys(QGridLayout* grid) {
    const QFont keyFont = scaledFont(font(), 1.3, true);
    for (int digit = 0; digit <= 9; ++digit) {
        auto* key = named(new QPushButton(QString::number(digit), this),
                          QStringLiteral("cmdKey%1").arg(digit));
        key->setFont(keyFont);
        key->setMinimumSize(56, 44);
        // NoFocus keeps keyboard focus in the display while the keys are clicked.
        key->setFocusPolicy(Qt::NoFocus);
        connect(key, &QPushButton::clicked, &m_setup, [this, digit] { m_setup.pressDigit(digit); });
        // 7 to 9 go on row 3, 4 to 6 on row 4 and 1 to 3 on row 5: for example 5 gives row 3 + 4/3
        // = 4 and column 4 % 3 = 1.
        if (digit == 0)
            grid->addWidget(key, 6, 0, 1, 3);
        else
            grid->addWidget(key, 3 + (9 - digit) / 3, (digit - 1) % 3);
    }
    struct Command {
        const char* caption;
        const char* name;
        void (SetupAccess::*press)();
        int row;
        int rowSpan;
    };
    // CLEAR on row 3 and CANCEL on row 4 sit beside the digits; ENTER spans rows 5 and 6, reaching
    // down beside the 0 key.
    for (const Command& command : {Command{"CLEAR", "cmdClear", &SetupAccess::pressClear, 3, 1},
                                   Command{"CANCEL", "cmdCancel", &SetupAccess::pressCancel, 4, 1},
                                   Command{"ENTER", "cmdEnter", &SetupAccess::pressEnter, 5, 2}}) {
        auto* key = named(new QPushButton(QString::fromLatin1(command.caption), this),
                          QString::fromLatin1(command.name));
        key->setFont(keyFont);
        key->setMinimumSize(96, 44);
        key->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        // Connects straight to the member function pointer; the clicked(bool) argument is dropped.
        connect(key, &QPushButton::clicked, &m_setup, command.press);
        grid->addWidget(key, command.row, 3, command.rowSpan, 1);
    }
}

void CodeKeypad::showState() {
    m_caption->setText(m_setup.panelCaption());
    m_display->setText(m_setup.displayText());
    setVisible(m_setup.panelVisible());
    if (m_setup.panelVisible())
        m_display->setFocus();
}

} // namespace tqc
