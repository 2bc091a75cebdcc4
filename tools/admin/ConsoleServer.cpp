/*
 * Accepts TCP connections, wraps each in an HttpConnection kept in a list ordered oldest first,
 * and makes room by dropping or answering an old one when the list reaches MaximumConnections. A
 * complete request has its Host header checked, then becomes a ConsoleRequest handed to
 * ConsoleRoutes. The answer comes back through a callback that writes a full HTTP/1.1 response
 * built by httpResponse. Refusals from the request reader and from the Host check get short
 * plain-text replies. A connection leaves the list through its closed() signal.
 */
#include "ConsoleServer.h"

#include "HttpConnection.h"

#include <QTcpSocket>
#include <QUrl>

namespace tqc {

namespace {

// Covers the statuses the routes and the request reader answer with, including the reader's 411,
// 413, 414 and 431. Any other number gets the generic "Status", and the number stays the part that
// counts.
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 202:
        return "Accepted";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 414:
        return "URI Too Long";
    case 421:
        return "Misdirected Request";
    case 431:
        return "Request Header Fields Too Large";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The newline ends the text so it reads as a line in a terminal client.
ConsoleReply plainReply(int status, const QByteArray& text) {
    return {status, "text/plain; charset=utf-8", text + '\n', {}};
}

} // namespace

// Content-Length comes from the body's size, and "Connection: close" matches one request per
// connection. The reply's own headers are appended after the fixed ones, so a route header with
// one of those names is sent twice rather than replacing it.
QByteArray httpResponse(const ConsoleReply& reply) {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    const QList<std::pair<QByteArray, QByteArray>> fixed{
        {"Content-Type", reply.contentType},
        {"Content-Length", QByteArray::number(reply.body.size())},
        {"Connection", "close"},
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Content-Security-Policy",
         "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; form-action 'self'"}};
    for (const auto& [name, value] : fixed + reply.headers)
        head += name + ": " + value + "\r\n";
    return head + "\r\n" + reply.body;
}

ConsoleServer::ConsoleServer(ConsoleRoutes& routes, AllowedHosts hosts, QObject* parent)
    : QObject(parent)
    , m_routes(routes)
    , m_hosts(std::move(hosts)) {
    connect(&m_listener, &QTcpServer::newConnection, this, &ConsoleServer::accept);
}

quint16 ConsoleServer::listen(const QHostAddress& address, quint16 port) {
    // serverPort() reports the port the system picked when `port` is 0.
    return m_listener.listen(address, port) ? m_listener.serverPort() : 0;
}

void ConsoleServer::accept() {
    // One newConnection signal may stand for several pending sockets, so the loop takes them all.
    while (QTcpSocket* socket = m_listener.nextPendingConnection()) {
        if (m_connections.size() >= MaximumConnections)
            makeRoom();
        // With the server as parent, connections still open go when the server is deleted.
        auto* connection = new HttpConnection(socket, m_limits, this);
        m_connections << connection;
        connect(connection, &HttpConnection::closed, this,
                [this, connection] { m_connections.removeAll(connection); });
        connect(connection, &HttpConnection::requestRead, this,
                [this, connection](const HttpRequest& request) { dispatch(connection, request); });
        // The connection is the context object, so this handler goes with it once it is deleted.
        connect(connection, &HttpConnection::refused, connection,
                [connection](int status, const QByteArray& reason) {
                    connection->answer(httpResponse(plainReply(status, reason)));
                });
    }
}

void ConsoleServer::makeRoom() {
    // The list is ordered oldest first, so the first match is the oldest; nullptr when nothing
    // matches.
    const auto oldest = [this](const auto& condition) {
        const auto found = std::find_if(m_connections.cbegin(), m_connections.cend(), condition);
        return found == m_connections.cend() ? nullptr : *found;
    };
    // A connection still sending its request is owed no answer, so it is dropped first, before any
    // that waits for the database.
    if (HttpConnection* reading = oldest([](const HttpConnection* c) { return c->isReading(); })) {
        reading->drop(); // leaves m_connections through its closed()
        return;
    }
    // Every place waits for the database: the oldest is told so and gives up its place.
    if (HttpConnection* waiting = oldest([](const HttpConnection* c) { return !c->isAnswered(); }))
        waiting->answer(httpResponse(plainReply(HttpStatus::ServiceUnavailable,
                                                "the central database is slow to answer; try "
                                                "again later")));
}

void ConsoleServer::dispatch(HttpConnection* connection, const HttpRequest& request) {
    // The Host check comes before routing: a request whose Host is not among the allowed names
    // gets 421 and never reaches the routes.
    if (!m_hosts.allows(request.header("host")))
        return connection->answer(httpResponse(plainReply(
            HttpStatus::MisdirectedRequest, "this console does not answer to that host name")));
    // The query is taken fully encoded and decoded by formFields, so a browser's '+' becomes a
    // blank.
    const QUrl url = QUrl::fromEncoded(request.target);
    // The connection can be dropped or deleted before the database answers; the QPointer turns
    // that late answer into nothing.
    const QPointer<HttpConnection> guard(connection);
    m_routes.handle({request.method, url.path(),
                     formFields(url.query(QUrl::FullyEncoded).toLatin1()), request.body},
                    connection, [guard](const ConsoleReply& reply) {
                        if (guard)
                            guard->answer(httpResponse(reply));
                    });
}

} // namespace tqc
