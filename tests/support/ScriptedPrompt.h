#pragma once

#include "platform/UserPrompt.h"

#include <QList>
#include <QStringList>

namespace tqc {

// Records every message (with its icon) and question; questions take their answers from `answers`
// in order and answer No once the script runs out.
class ScriptedPrompt : public UserPrompt {
public:
    void inform(const QString& text, const QString& title = {},
                PromptIcon icon = PromptIcon::Information) override;
    bool askYesNo(const QString& text, const QString& title = {}) override;

    QStringList informed;
    QList<PromptIcon> icons; // one for each message informed
    QStringList titles;      // one for each message informed, empty for the default
    QStringList asked;
    QList<bool> answers;
};

} // namespace tqc
