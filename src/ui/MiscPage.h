#pragma once

#include <QWidget>

namespace tqc {

class OptionBindings;

// The "Miscellaneous" page of the options dialog: start-up delay, closing passcode, debugging,
// clock sync, multiple instances and the access codes ("Miscellaneous Options").
class MiscPage : public QWidget {
    Q_OBJECT
public:
    explicit MiscPage(OptionBindings& bindings, QWidget* parent = nullptr);
};

} // namespace tqc
