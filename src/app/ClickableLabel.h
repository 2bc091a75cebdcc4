#pragma once

#include <QLabel>

namespace tqc {

// A label that reports clicks and double-clicks: the start-up panel and the "Source db" status
// carry the configuration gesture.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

} // namespace tqc
