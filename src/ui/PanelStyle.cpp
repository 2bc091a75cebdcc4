/*
 * Gives the overlay panels their look. scaledFont derives a resized copy of a font, optionally
 * bold, and paintLabel colours a label through a style sheet built from two colours.
 */
#include "ui/PanelStyle.h"

#include <QLabel>

namespace tqc {

namespace {

// Only red, green and blue reach the style sheet; any alpha in the colour is dropped.
QString colourCss(const QColor& colour) {
    return QStringLiteral("rgb(%1, %2, %3)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue());
}

} // namespace

QFont scaledFont(const QFont& base, double factor, bool bold) {
    QFont font = base;
    // The point size is multiplied as a real number; for example, a 10-point font with a factor of
    // 1.5 becomes 15 points.
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

void paintLabel(QLabel* label, const QColor& text, const QColor& background) {
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; "
                                        "border: 1px solid rgb(120, 120, 120); padding: 4px; }")
                             .arg(colourCss(text), colourCss(background)));
}

} // namespace tqc
