#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The TDS capture endpoint (capture_endpoint.py) run as a child process on 127.0.0.1: it takes
// an ODBC driver's login and requests, records each of them and answers from a table of canned
// replies. It is a capture endpoint, not a database: it evaluates nothing.
class CaptureEndpoint {
public:
    // Starts it with `rules` (see the script); isReady() says whether it listens.
    explicit CaptureEndpoint(const QJsonArray& rules = {});
    ~CaptureEndpoint();
    CaptureEndpoint(const CaptureEndpoint&) = delete;
    CaptureEndpoint& operator=(const CaptureEndpoint&) = delete;

    bool isReady() const { return m_port > 0; }
    QString error() const { return m_error; }
    int port() const { return m_port; }

    // Every request recorded so far, in order; each was recorded before its reply went out.
    QList<QJsonObject> requests() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};
