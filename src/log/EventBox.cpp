/*
 * Keeps the event box's lines in a deque trimmed to KeptLines and signals each write: every line
 * is escaped, stored and joined by CR LF for the signals. A replacement clears first and emits
 * textReplaced, an append emits lineAppended, and both then emit eventWritten.
 */
#include "log/EventBox.h"

#include "log/ControlEscape.h"

namespace tqc {

namespace {

const QString CrLf = QStringLiteral("\r\n");

} // namespace

void EventBox::setEventText(const QString& text) {
    setEventLines({text});
}

void EventBox::setEventLines(const QStringList& lines) {
    // Clearing also drops the initial empty line, so after a replacement the text is exactly the
    // new lines.
    m_lines.clear();
    const QString text = keep(lines);
    emit textReplaced(text);
    emit eventWritten(text);
}

void EventBox::appendEventLine(const QString& text) {
    appendEventLines({text});
}

void EventBox::appendEventLines(const QStringList& lines) {
    const QString text = keep(lines);
    emit lineAppended(text);
    emit eventWritten(text);
}

QString EventBox::text() const {
    QString joined;
    for (const QString& line : m_lines) {
        // Comparing addresses, not values, skips the separator only before the first line, even
        // when a later line equals it.
        if (&line != &m_lines.front())
            joined += CrLf;
        joined += line;
    }
    return joined;
}

QString EventBox::keep(const QStringList& lines) {
    QStringList kept;
    for (const QString& line : lines) {
        kept << escapeControls(line);
        m_lines.push_back(kept.last());
    }
    while (m_lines.size() > std::size_t(KeptLines))
        m_lines.pop_front();
    return kept.join(CrLf);
}

} // namespace tqc
