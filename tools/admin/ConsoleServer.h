#pragma once

#include "ConsoleRoutes.h"

#include <QAbstractHttpServer>

namespace tqc {

// Hands every HTTP request to the routes and writes their reply with the console's security
// headers: nothing cached, no content sniffing, scripts and styles from the console alone.
class ConsoleServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit ConsoleServer(ConsoleRoutes& routes, QObject* parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    ConsoleRoutes& m_routes;
};

} // namespace tqc
