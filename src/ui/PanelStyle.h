#pragma once

#include <QColor>
#include <QFont>

class QLabel;

namespace tqc {

// The colours of the main window's overlay panels: white text on dark blue.
inline const QColor PanelText(255, 255, 255);
inline const QColor PanelBackground(38, 56, 84);

// `base` grown or shrunk by `factor`, bold or not.
QFont scaledFont(const QFont& base, double factor, bool bold);

// A label in a thin grey border with these colours.
void paintLabel(QLabel* label, const QColor& text, const QColor& background);

} // namespace tqc
