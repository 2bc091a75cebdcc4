#pragma once

#include <QString>

namespace tqc {

// The icon of a message: information for ordinary news, exclamation for a failure the user must
// notice. Questions always show the question icon.
enum class PromptIcon { Information, Exclamation };

// Message boxes and Yes/No questions. The window side implements it with QMessageBox, a headless
// run answers with the default (OK, or No), and tests script the answers.
class UserPrompt {
public:
    virtual ~UserPrompt() = default;
    virtual void inform(const QString& text, const QString& title = {},
                        PromptIcon icon = PromptIcon::Information) = 0;
    virtual bool askYesNo(const QString& text, const QString& title = {}) = 0;
};

} // namespace tqc
