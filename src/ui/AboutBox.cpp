/*
 * Builds the modal About dialog in one centred column: the program title in a larger bold font,
 * the version beneath it, and an OK button that accepts the dialog.
 */
#include "ui/AboutBox.h"

#include "platform/ProgramIdentity.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tqc {

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About ") + programTitle());
    setModal(true);

    auto* title = new QLabel(programTitle(), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont font = title->font();
    // Scales the inherited point size by 1.8, so a 9 pt default becomes 16.2 pt.
    font.setPointSizeF(font.pointSizeF() * 1.8);
    font.setBold(true);
    title->setFont(font);

    auto* version = new QLabel(QStringLiteral("Version ") + programVersionText(), this);
    version->setObjectName(QStringLiteral("lblVersion"));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    // The default button, so pressing Enter closes the box as OK.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 16);
    layout->setSpacing(12);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(version, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
}

} // namespace tqc
