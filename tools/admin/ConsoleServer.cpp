#include "ConsoleServer.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QMetaEnum>

namespace tqc {

namespace {

QByteArray methodName(QHttpServerRequest::Method method) {
    return QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method)))
        .toUpper();
}

} // namespace

ConsoleServer::ConsoleServer(ConsoleRoutes& routes, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_routes(routes) {}

bool ConsoleServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const ConsoleReply reply = m_routes.handle(
        {methodName(request.method()), request.url().path(),
         formFields(request.url().query(QUrl::FullyEncoded).toLatin1()), request.body()});
    QHttpServerResponse response(reply.contentType, reply.body, reply.status);
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("X-Content-Type-Options", "nosniff");
    response.setHeader("X-Frame-Options", "DENY");
    response.setHeader("Content-Security-Policy",
                       "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'");
    for (const auto& [name, value] : reply.headers)
        response.setHeader(name, value);
    response.write(makeResponder(request, socket));
    return true;
}

void ConsoleServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

} // namespace tqc
