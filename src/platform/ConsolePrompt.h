#pragma once

#include "platform/UserPrompt.h"

namespace tqc {

// Message boxes of a run without a display: the text goes to standard error and the question
// takes its default answer (No), so nothing waits for an operator who is not there.
class ConsolePrompt : public UserPrompt {
public:
    void inform(const QString& text, const QString& title = {},
                PromptIcon icon = PromptIcon::Information) override;
    bool askYesNo(const QString& text, const QString& title = {}) override;
};

} // namespace tqc
