/*
 * Emits clicked on each left press and doubleClicked on a left double-click, then hands the event
 * to QLabel; a double-click's first press still emits clicked.
 */
#include "app/ClickableLabel.h"

#include <QMouseEvent>

namespace tqc {

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mousePressEvent(event);
}

void ClickableLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    QLabel::mouseDoubleClickEvent(event);
}

} // namespace tqc
