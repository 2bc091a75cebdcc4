/*
 * Builds the small named controls that the options pages are made of, plus two helpers that act on
 * a line edit. lockBox restyles a box as locked or editable, and pickFile fills a box from a file
 * dialog. Each builder creates a fresh widget, sets it up and hands it back for the caller to
 * place.
 */
#include "ui/OptionsControls.h"

#include "ui/NamedWidget.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace tqc {

QPushButton* pickButton(const QString& name) {
    auto* button = named(new QPushButton(QStringLiteral("...")), name);
    button->setFixedWidth(28);
    return button;
}

QLineEdit* secretBox(const QString& name) {
    auto* box = named(new QLineEdit, name);
    box->setEchoMode(QLineEdit::Password);
    return box;
}

QSpinBox* numberBox(const QString& name) {
    auto* box = named(new QSpinBox, name);
    // 32767 is the largest value a signed 16-bit number holds, so the box cannot produce a whole
    // number that the settings file could not store.
    box->setRange(0, 32767);
    box->setMinimumWidth(70);
    return box;
}

QWidget* row(std::initializer_list<QWidget*> widgets) {
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    // The trailing stretch keeps the widgets packed to the left when the row is given more width
    // than they need.
    layout->addStretch();
    return line;
}

QLabel* heading(const QString& text) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

void lockBox(QLineEdit* box, bool locked) {
    box->setReadOnly(locked);
    QPalette palette = box->palette();
    // An unlocked box takes the application palette's base colour rather than a fixed one, so it
    // matches the other editable boxes of the style in use.
    palette.setColor(QPalette::Base, locked ? QColor(238, 238, 238)
                                            : QApplication::palette().color(QPalette::Base));
    box->setPalette(palette);
}

void pickFile(QLineEdit* box, const QString& title, const QString& filter) {
    // The dialog opens on the box's current text and is parented to the box's window, so it stays
    // above the options dialog.
    const QString chosen = QFileDialog::getOpenFileName(box->window(), title, box->text(), filter);
    // An empty result means the user cancelled, and the box keeps what it held.
    if (!chosen.isEmpty())
        box->setText(chosen);
}

} // namespace tqc
