/*
 * A modal message dialog: the constructor builds a bold, enlarged, word-wrapped label above a
 * Close button, and setMessage fills in the text, arms or stops a single-shot timer and fixes the
 * window size. Both the button and the timer end the dialog through accept. showSystemMessage
 * combines the two and blocks in exec until the window closes.
 */
#include "ui/SystemMessageWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tqc {

namespace {
constexpr int DesignedUnloadMs = 10000;
constexpr int WindowWidth = 420;
constexpr int HeightWithButton = 193; // the designed heights at 15 units per pixel
constexpr int HeightWithoutButton = 162;
} // namespace

SystemMessageWindow::SystemMessageWindow(QWidget* parent)
    : QDialog(parent)
    , m_message(new QLabel(QStringLiteral("Message"), this))
    , m_close(new QPushButton(QStringLiteral("&Close"), this)) {
    setObjectName(QStringLiteral("frmSystemMessage"));
    setWindowTitle(QStringLiteral(" Travenor QC  -  System Message"));
    setModal(true);

    m_message->setObjectName(QStringLiteral("pnlMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setFrameShape(QFrame::StyledPanel);
    QFont font = m_message->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    m_message->setFont(font);

    m_close->setObjectName(QStringLiteral("cmdClose"));
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    m_unload.setObjectName(QStringLiteral("tmrUnload"));
    // This interval is only a default; setMessage always replaces it before the timer can be
    // started.
    m_unload.setInterval(DesignedUnloadMs);
    m_unload.setSingleShot(true);
    connect(&m_unload, &QTimer::timeout, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_message, 1);
    layout->addWidget(m_close, 0, Qt::AlignHCenter);
}

void SystemMessageWindow::setMessage(const QString& text, bool autoClose, int intervalMs,
                                     bool showCloseButton) {
    m_message->setText(text);
    m_unload.setInterval(intervalMs);
    // With autoClose false the timer is stopped, so a pending auto-close from an earlier
    // setMessage on this window is cancelled.
    if (autoClose)
        m_unload.start();
    else
        m_unload.stop();
    m_close->setVisible(showCloseButton);
    // For example, without the Close button the window is 420 by 162, 31 pixels lower than with
    // it.
    setFixedSize(WindowWidth, showCloseButton ? HeightWithButton : HeightWithoutButton);
}

void showSystemMessage(QWidget* parent, const QString& text, bool autoClose, int intervalMs,
                       bool showCloseButton) {
    SystemMessageWindow window(parent);
    window.setMessage(text, autoClose, intervalMs, showCloseButton);
    window.exec();
}

} // namespace tqc
