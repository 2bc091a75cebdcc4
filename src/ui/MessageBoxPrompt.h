#pragma once

#include "platform/UserPrompt.h"

#include <QPointer>
#include <QWidget>

namespace tqc {

// Message boxes of the window side: OK for messages, Yes/No (default No) for questions.
class MessageBoxPrompt : public UserPrompt {
public:
    explicit MessageBoxPrompt(QWidget* parent = nullptr)
        : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    void inform(const QString& text, const QString& title = {},
                PromptIcon icon = PromptIcon::Information) override;
    bool askYesNo(const QString& text, const QString& title = {}) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace tqc
