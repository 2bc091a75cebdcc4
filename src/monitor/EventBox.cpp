/*
 * Keeps the event box's lines in a deque trimmed to KeptLines, splitting each written text at CR
 * LF, and emits the text unchanged to views and the console mirror.
 */
#include "monitor/EventBox.h"

namespace tqc {

namespace {

const QString CrLf = QStringLiteral("\r\n");

} // namespace

void EventBox::SetEventText(const QString& text) {
    m_lines.clear();
    keep(text);
    emit textReplaced(text);
    emit eventWritten(text);
}

void EventBox::AppendEventLine(const QString& text) {
    keep(text);
    emit lineAppended(text);
    emit eventWritten(text);
}

QString EventBox::text() const {
    QString joined;
    for (const QString& line : m_lines) {
        if (&line != &m_lines.front())
            joined += CrLf;
        joined += line;
    }
    return joined;
}

void EventBox::keep(const QString& text) {
    // A text holding CR LF adds several kept lines but is signalled as one write.
    for (const QString& line : text.split(CrLf))
        m_lines.push_back(line);
    while (m_lines.size() > std::size_t(KeptLines))
        m_lines.pop_front();
}

} // namespace tqc
