#pragma once

#include <QObject>
#include <QString>

#include <deque>

namespace tqc {

// The operator's running account ("Status/Events"): texts replace the box or are appended as a
// new line after CR LF. Views follow the signals, one appended line at a time, and never need the
// whole text again; a headless run mirrors each write to its console.
class EventBox : public QObject {
    Q_OBJECT
public:
    // Lines kept since the last replacement. The scan replaces the text every cycle; with
    // collection stopped only other writers append, and the oldest lines go, so an unattended
    // run's box cannot grow for ever.
    static constexpr int KeptLines = 10000;

    using QObject::QObject;

    void SetEventText(const QString& text);
    void AppendEventLine(const QString& text);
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
    void keep(const QString& text);

    std::deque<QString> m_lines{QString()}; // an empty text is one empty line
};

} // namespace tqc
