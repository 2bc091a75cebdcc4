#pragma once

#include "platform/UserPrompt.h"

#include <QList>
#include <QStringList>

namespace tqc {

// Records every message and question; questions take their answers from `answers` in order
// and answer No once the script runs out.
class ScriptedPrompt : public UserPrompt {
public:
    void inform(const QString& text, const QString& title = {}) override;
    bool askYesNo(const QString& text, const QString& title = {}) override;

    QStringList informed;
    QStringList asked;
    QList<bool> answers;
};

} // namespace tqc
