#pragma once

#include "HttpRequestReader.h"

#include <QObject>
#include <QTimer>

class QTcpSocket;

namespace tqc {

// One client connection of the console: reads one request within the limits and a deadline,
// then waits for its answer, writes it and closes (one request per connection keeps the state
// small; the pages are few and light). Deletes itself when the socket is done.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    // The whole request must arrive within this time of the connection opening; a client that
    // opens a connection and sends nothing, or a byte now and then, is dropped at it.
    static constexpr int RequestDeadlineMilliseconds = 10000;
    // A client has this long to take the answer.
    static constexpr int AnswerDeadlineMilliseconds = 30000;
    static constexpr qint64 ReadChunkBytes = 64 * 1024;

    // Takes ownership of `socket`.
    HttpConnection(QTcpSocket* socket, const HttpLimits& limits, QObject* parent = nullptr);

    // Whether it still waits for (the rest of) its request, and so may be dropped for a newer one.
    bool isReading() const {
        return m_reader.state() == HttpRequestReader::State::ReadingHead ||
               m_reader.state() == HttpRequestReader::State::ReadingBody;
    }

    bool isAnswered() const { return m_answered; }

    // Writes the whole answer (status line, headers and body) and closes; later answers are
    // ignored.
    void answer(const QByteArray& response);
    // Closes at once, without an answer.
    void drop();

signals:
    void requestRead(const tqc::HttpRequest& request);
    void refused(int status, const QByteArray& reason);
    void closed();

private:
    void read();
    void finish();

    QTcpSocket* m_socket;
    HttpRequestReader m_reader;
    QTimer m_deadline;
    bool m_answered = false;
    bool m_continueSent = false;
    bool m_closed = false;
};

} // namespace tqc
