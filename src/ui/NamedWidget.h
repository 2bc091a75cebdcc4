#pragma once

#include <QString>

namespace tqc {

// Gives a new widget its object name, the control name that tests and the window agree on, and
// hands it back so it can be built, named and placed in one expression.
template <typename Widget> Widget* named(Widget* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

} // namespace tqc
