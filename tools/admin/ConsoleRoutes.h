#pragma once

#include "CentralDatabase.h"

#include <QByteArray>
#include <QHttpServerResponder>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <optional>
#include <utility>

namespace tqc {

// Fields encoded as application/x-www-form-urlencoded, as a form's POST body or a query string
// built by a browser: '+' stands for a blank there.
QUrlQuery formFields(const QByteArray& encoded);

// A request as the routes see it.
struct ConsoleRequest {
    QByteArray method; // "GET", "POST", ...
    QString path;
    QUrlQuery query; // formFields() of the query string
    QByteArray body; // a POST's form fields, still encoded
};

struct ConsoleReply {
    QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok;
    QByteArray contentType;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers; // besides the content type
};

// What each address of the console answers:
//   GET  /              the fleet page          GET /fleet-table  its table, for the refresh
//   GET  /relay?workstation=W&device=D[&item=N]  one relay's page
//   GET  /metrics       Prometheus text         GET /healthz      the console itself
//   GET  /static/...    style sheet and script from the program's resources
//   POST /command       a remote command (only with a token)
//   GET  /answer?workstation=W&device=D&command=C&request=R   the relay's answer so far
class ConsoleRoutes {
public:
    // Without `token` the console is read-only and refuses every command.
    ConsoleRoutes(CentralDatabase& central, std::optional<QByteArray> token);

    ConsoleReply handle(const ConsoleRequest& request);

private:
    ConsoleReply fleetPage();
    ConsoleReply fleetTable();
    ConsoleReply relayPage(const QUrlQuery& query);
    ConsoleReply metrics();
    ConsoleReply command(const QByteArray& body);
    ConsoleReply answer(const QUrlQuery& query);

    CentralDatabase& m_central;
    std::optional<QByteArray> m_token;
};

} // namespace tqc
