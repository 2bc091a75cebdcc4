#pragma once

#include "AllowedHosts.h"
#include "ConsoleRoutes.h"
#include "HttpRequestReader.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

namespace tqc {

class HttpConnection;

// The console's HTTP server, on a plain QTcpServer. Qt's own HTTP server (6.4) reads a request's
// head and body whole into memory however large they are, keeps idle connections open forever
// and takes any number of them, and offers no hook before that buffering; so the console reads
// requests itself: limits on head and body answered (431, 413) before the rest is held, a
// deadline for each request, a cap on open connections, and the Host header checked (421)
// against the names the console answers to. Every answer carries the console's security
// headers: nothing cached, no content sniffing, no framing, no referrer, scripts and styles from
// the console alone.
class ConsoleServer : public QObject {
    Q_OBJECT
public:
    // Open connections at most; at the cap a new one takes the place of the oldest that is
    // still sending its request, else of the oldest still waiting for the database (which is
    // answered 503), so neither an idle crowd nor a hung database locks out /healthz.
    static constexpr qsizetype MaximumConnections = 64;

    ConsoleServer(ConsoleRoutes& routes, AllowedHosts hosts, QObject* parent = nullptr);

    // The port it listens on (the one chosen when `port` is 0); 0 when it cannot listen.
    quint16 listen(const QHostAddress& address, quint16 port);

private:
    void accept();
    void makeRoom();
    void dispatch(HttpConnection* connection, const HttpRequest& request);

    ConsoleRoutes& m_routes;
    AllowedHosts m_hosts;
    HttpLimits m_limits;
    QTcpServer m_listener;
    QList<HttpConnection*> m_connections; // open ones, oldest first
};

// A whole HTTP/1.1 answer to `reply` with the console's security headers; the connection closes
// after it.
QByteArray httpResponse(const ConsoleReply& reply);

} // namespace tqc
