/*
 * Shows UserPrompt messages as Qt message boxes parented to the stored widget, with the program
 * title whenever the caller gives none.
 */
#include "ui/MessageBoxPrompt.h"

#include "platform/ProgramIdentity.h"

#include <QMessageBox>

namespace tqc {

namespace {
QString titleOrDefault(const QString& title) {
    return title.isEmpty() ? programTitle() : title;
}
} // namespace

void MessageBoxPrompt::inform(const QString& text, const QString& title, PromptIcon icon) {
    // Exclamation gives a warning box; every other icon gives an information box.
    if (icon == PromptIcon::Exclamation)
        QMessageBox::warning(m_parent, titleOrDefault(title), text, QMessageBox::Ok);
    else
        QMessageBox::information(m_parent, titleOrDefault(title), text, QMessageBox::Ok);
}

bool MessageBoxPrompt::askYesNo(const QString& text, const QString& title) {
    // Only an explicit Yes answer returns true.
    return QMessageBox::question(m_parent, titleOrDefault(title), text,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

} // namespace tqc
