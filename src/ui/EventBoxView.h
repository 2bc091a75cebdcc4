#pragma once

#include <QPlainTextEdit>

namespace tqc {

class EventBox;

// txtEvent: shows an event box, adding each appended line at the end rather than laying the whole
// text out again, and keeping the newest ShownLines lines.
class EventBoxView : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int ShownLines = 2000;

    explicit EventBoxView(QWidget* parent = nullptr);

    // Shows the box's text and from now on every change to it.
    void follow(const EventBox& events);

private:
    void showText(const QString& text);
    void showAppended(const QString& line);
    void scrollToNewest();
};

} // namespace tqc
