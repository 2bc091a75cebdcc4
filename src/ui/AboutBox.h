#pragma once

#include <QDialog>

namespace tqc {

// Help > About: the program's title and version.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
};

} // namespace tqc
