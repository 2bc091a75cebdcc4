#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;
class QPushButton;

namespace tqc {

// The transient message window: a text, an optional Close button, and a timer that closes the
// window by itself when asked to.
class SystemMessageWindow : public QDialog {
    Q_OBJECT
public:
    explicit SystemMessageWindow(QWidget* parent = nullptr);

    void setMessage(const QString& text, bool autoClose, int intervalMs, bool showCloseButton);

private:
    QLabel* m_message;
    QPushButton* m_close;
    QTimer m_unload;
};

// Shows the message modally and returns when the window has closed.
void showSystemMessage(QWidget* parent, const QString& text, bool autoClose, int intervalMs,
                       bool showCloseButton);

} // namespace tqc
