#include "monitor/EventBox.h"

namespace tqc {

void EventBox::SetEventText(const QString& text) {
    m_text = text;
    emit textChanged(m_text);
    emit eventWritten(text);
}

void EventBox::AppendEventLine(const QString& text) {
    m_text += QStringLiteral("\r\n") + text;
    emit textChanged(m_text);
    emit eventWritten(text);
}

} // namespace tqc
