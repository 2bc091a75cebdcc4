#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

namespace tqc {

// The most a client may send: the console's requests are small (a form of a few fields), so
// anything larger is refused before it is held in memory.
struct HttpLimits {
    qsizetype requestLineBytes = 8 * 1024;
    qsizetype headBytes = 16 * 1024; // request line and every header line
    qsizetype bodyBytes = 64 * 1024;
};

struct HttpRequest {
    QByteArray method;                                // "GET", "POST", ...
    QByteArray target;                                // "/relay?workstation=W&device=D"
    QByteArray version;                               // "HTTP/1.1"
    QList<std::pair<QByteArray, QByteArray>> headers; // names in lower case, values trimmed
    QByteArray body;

    // The value of header `name` (lower case); empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

// Reads one HTTP/1.1 request from the bytes of a connection as they arrive, within `limits`: a
// head or body too large is refused as soon as its size is known, before the rest is buffered.
// Bodies must come with a Content-Length; chunked ones are refused.
class HttpRequestReader {
public:
    enum class State { ReadingHead, ReadingBody, Complete, Refused };

    explicit HttpRequestReader(const HttpLimits& limits = {});

    // Takes the next bytes of the connection; bytes after a complete request are ignored.
    State feed(const QByteArray& bytes);

    State state() const { return m_state; }
    const HttpRequest& request() const { return m_request; }
    // Once refused: the status to answer with (400, 411, 413, 414, 431, 501) and why.
    int refusalStatus() const { return m_refusalStatus; }
    const QByteArray& refusalReason() const { return m_refusalReason; }
    // Whether the client waits for "100 Continue" before it sends the body it announced.
    bool awaitsContinue() const;

private:
    State refuse(int status, const QByteArray& reason);
    State parseHead(const QByteArray& head);
    State takeBody(const QByteArray& bytes);

    HttpLimits m_limits;
    State m_state = State::ReadingHead;
    QByteArray m_buffer; // the head read so far
    bool m_requestLineEnded = false;
    HttpRequest m_request;
    qsizetype m_bodyLength = 0;
    int m_refusalStatus = 0;
    QByteArray m_refusalReason;
};

} // namespace tqc
