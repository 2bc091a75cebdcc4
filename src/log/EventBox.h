#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>

namespace tqc {

// The operator's running account ("Status/Events"): texts replace the box or are appended as a
// new line after CR LF. Views follow the signals, one appended line at a time, and never need the
// whole text again; a headless run mirrors each write to its console.
// Every text is one line: control characters in it (a line break in a file name or a server's
// message) are shown escaped, so no text can add a line that looks like an event of its own. A
// write of several lines passes them as a list.
class EventBox : public QObject {
    Q_OBJECT
public:
    // Lines kept since the last replacement. The scan replaces the text every cycle; with
    // collection stopped only other writers append, and the oldest lines go, so an unattended
    // run's box cannot grow for ever.
    static constexpr int KeptLines = 10000;

    using QObject::QObject;

    void setEventText(const QString& text);
    void setEventLines(const QStringList& lines);
    void appendEventLine(const QString& text);
    void appendEventLines(const QStringList& lines);
    // The kept lines joined by CR LF.
    QString text() const;

signals:
    // The whole text was replaced by `text`.
    void textReplaced(const QString& text);
    // `line` was added after CR LF.
    void lineAppended(const QString& line);
    // The text that was just set or appended, for mirroring to a console.
    void eventWritten(const QString& written);

private:
    // The lines escaped, joined by CR LF, and kept.
    QString keep(const QStringList& lines);

    std::deque<QString> m_lines{QString()}; // an empty text is one empty line
};

} // namespace tqc
