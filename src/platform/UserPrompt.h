#pragma once

#include <QString>

namespace tqc {

// Message boxes and Yes/No questions. The window side implements it with QMessageBox, a headless
// run answers with the default (OK, or No), and tests script the answers.
class UserPrompt {
public:
    virtual ~UserPrompt() = default;
    virtual void inform(const QString& text, const QString& title = {}) = 0;
    virtual bool askYesNo(const QString& text, const QString& title = {}) = 0;
};

} // namespace tqc
