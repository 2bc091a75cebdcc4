/*
 * Records each message and question for tests to inspect, answering questions from the scripted
 * list.
 */
#include "ScriptedPrompt.h"

namespace tqc {

void ScriptedPrompt::inform(const QString& text, const QString& title, PromptIcon icon) {
    informed << text;
    icons << icon;
    titles << title;
}

bool ScriptedPrompt::askYesNo(const QString& text, const QString&) {
    asked << text;
    return answers.isEmpty() ? false : answers.takeFirst();
}

} // namespace tqc
