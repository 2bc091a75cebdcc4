#pragma once

#include <QString>

#include <initializer_list>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace tqc {

// The small controls the pages of the options dialog are built from.

// A narrow "..." button that opens a picker or an assignment list.
QPushButton* pickButton(const QString& name);
// A text box that hides what is typed: passwords and codes.
QLineEdit* secretBox(const QString& name);
// A box for a whole number of the settings file (0 .. 32767).
QSpinBox* numberBox(const QString& name);
// The widgets side by side, with a stretch after them.
QWidget* row(std::initializer_list<QWidget*> widgets);
// A bold caption over a block of controls.
QLabel* heading(const QString& text);

// A box that "Lock editing" locks: read-only on a light grey; unlocked, editable on the window
// colour.
void lockBox(QLineEdit* box, bool locked);

// Lets the user pick a file for `box`, starting from what it holds; a cancelled choice keeps it.
void pickFile(QLineEdit* box, const QString& title, const QString& filter);

} // namespace tqc
