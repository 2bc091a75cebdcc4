/*
 * Runs the capture script as a child process under the configured Python interpreter, giving it a
 * rules file and a capture file inside a temporary folder. The constructor blocks until the script
 * prints the port it listens on. requests() then reads the capture file back, taking one JSON
 * object per non-empty line.
 */
#include "CaptureEndpoint.h"

#include <QFile>
#include <QJsonDocument>

namespace {

QString capturePath(const QTemporaryDir& dir) {
    return dir.filePath(QStringLiteral("capture.jsonl"));
}

} // namespace

CaptureEndpoint::CaptureEndpoint(const QJsonArray& rules) {
    const QString rulesPath = m_dir.filePath(QStringLiteral("rules.json"));
    QFile rulesFile(rulesPath);
    if (!m_dir.isValid() || !rulesFile.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("Cannot write the endpoint's rules");
        return;
    }
    rulesFile.write(QJsonDocument(rules).toJson());
    rulesFile.close();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(TQC_PYTHON),
                    {QStringLiteral(TQC_CAPTURE_ENDPOINT), rulesPath, capturePath(m_dir)});
    // The first line is the port it listens on; the wait ends as soon as it is written.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(60000)) {
    }
    // If the first line is missing or is not a number, the port is 0, which leaves isReady()
    // false.
    m_port = m_process.readLine().trimmed().toInt();
    if (m_port <= 0)
        m_error = QStringLiteral("The capture endpoint did not start: ") + m_process.errorString();
}

CaptureEndpoint::~CaptureEndpoint() {
    // m_process is declared after m_dir, so it is destroyed first; the folder is removed only
    // after the script has been killed and has ended.
    m_process.kill();
    m_process.waitForFinished();
}

QList<QJsonObject> CaptureEndpoint::requests() const {
    QList<QJsonObject> requests;
    QFile file(capturePath(m_dir));
    if (!file.open(QIODevice::ReadOnly))
        return requests;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty())
            requests.append(QJsonDocument::fromJson(line).object());
    }
    return requests;
}
