/*
 * Mirrors an EventBox's text in a read-only plain-text view. follow shows the current text, then
 * tracks whole replacements and single appended lines through the box's signals. Each change is
 * followed by a scroll to the bottom.
 */
#include "ui/EventBoxView.h"

#include "log/EventBox.h"

#include <QScrollBar>

namespace tqc {

namespace {

// The box separates lines by CR LF; the document by line feeds alone.
QString documentText(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

EventBoxView::EventBoxView(QWidget* parent)
    : QPlainTextEdit(parent) {
    setReadOnly(true);
    // The document drops its oldest blocks past ShownLines, so appending never grows it without
    // limit.
    setMaximumBlockCount(ShownLines);
}

void EventBoxView::follow(const EventBox& events) {
    showText(events.text());
    connect(&events, &EventBox::textReplaced, this, &EventBoxView::showText);
    connect(&events, &EventBox::lineAppended, this, &EventBoxView::showAppended);
}

void EventBoxView::showText(const QString& text) {
    setPlainText(documentText(text));
    scrollToNewest();
}

void EventBoxView::showAppended(const QString& line) {
    appendPlainText(documentText(line));
    scrollToNewest();
}

void EventBoxView::scrollToNewest() {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

} // namespace tqc
