#include "HttpConnection.h"

#include <QTcpSocket>

namespace tqc {

HttpConnection::HttpConnection(QTcpSocket* socket, const HttpLimits& limits, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_reader(limits) {
    m_socket->setParent(this);
    // Qt would otherwise take everything the client sends into memory ahead of the reader; so
    // a flood waits in the system's buffers and the client is slowed down by TCP instead.
    m_socket->setReadBufferSize(ReadChunkBytes);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &HttpConnection::drop);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::read);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpConnection::finish);
    m_deadline.start(RequestDeadlineMilliseconds);
    // Bytes that came with the connection are read once the caller has connected the signals.
    QMetaObject::invokeMethod(this, &HttpConnection::read, Qt::QueuedConnection);
}

void HttpConnection::read() {
    if (!isReading()) {
        m_socket->skip(m_socket->bytesAvailable());
        return;
    }
    const HttpRequestReader::State state = m_reader.feed(m_socket->read(ReadChunkBytes));
    if (state == HttpRequestReader::State::Refused) {
        emit refused(m_reader.refusalStatus(), m_reader.refusalReason());
        return;
    }
    if (state == HttpRequestReader::State::Complete) {
        m_deadline.stop();
        emit requestRead(m_reader.request());
        return;
    }
    if (m_reader.awaitsContinue() && !m_continueSent) {
        m_continueSent = true;
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    if (m_socket->bytesAvailable() > 0)
        read();
}

void HttpConnection::answer(const QByteArray& response) {
    if (m_answered)
        return;
    m_answered = true;
    m_deadline.start(AnswerDeadlineMilliseconds);
    m_socket->write(response);
    m_socket->disconnectFromHost();
}

void HttpConnection::drop() {
    m_socket->abort();
    finish();
}

void HttpConnection::finish() {
    if (m_closed)
        return;
    m_closed = true;
    m_deadline.stop();
    emit closed();
    deleteLater();
}

} // namespace tqc
