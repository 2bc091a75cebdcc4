#pragma once

#include <QObject>
#include <QString>

namespace tqc {

// The operator's running account ("Status/Events"): texts replace the box or are appended as a
// new line after CR LF. The main window shows text(); a headless run mirrors each change.
class EventBox : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void SetEventText(const QString& text);
    void AppendEventLine(const QString& text);
    const QString& text() const { return m_text; }

signals:
    void textChanged(const QString& text);
    // The text that was just set or appended, for mirroring to a console.
    void eventWritten(const QString& written);

private:
    QString m_text;
};

} // namespace tqc
