#pragma once

#include "CentralDatabaseThread.h"
#include "FleetSnapshot.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrlQuery>

#include <functional>
#include <optional>
#include <utility>

namespace tqc {

// The HTTP status codes the console answers with.
namespace HttpStatus {
constexpr int Continue = 100;
constexpr int Ok = 200;
constexpr int Accepted = 202;
constexpr int BadRequest = 400;
constexpr int Forbidden = 403;
constexpr int NotFound = 404;
constexpr int MethodNotAllowed = 405;
constexpr int Conflict = 409;
constexpr int MisdirectedRequest = 421;
constexpr int BadGateway = 502;
constexpr int ServiceUnavailable = 503;
} // namespace HttpStatus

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
    int status = HttpStatus::Ok;
    QByteArray contentType;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers; // besides the content type
};

using ReplySink = std::function<void(const ConsoleReply&)>;

// What each address of the console answers:
//   GET  /              the fleet page          GET /fleet-table  its table, for the refresh
//   GET  /relay?workstation=W&device=D[&item=N]  one relay's page
//   GET  /metrics       Prometheus text         GET /healthz      the console and its reads
//   GET  /static/...    style sheet and script from the program's resources
//   POST /command       a remote command (only with a token)
//   GET  /answer?workstation=W&device=D&command=C&request=R   the relay's answer so far
// The fleet page, /metrics and /healthz answer at once from the fleet read in the background
// every FleetRefreshMilliseconds; a relay's page, a command and an answer wait for the database
// thread.
class ConsoleRoutes : public QObject {
    Q_OBJECT
public:
    static constexpr int FleetRefreshMilliseconds = 5000;

    // Without `token` the console is read-only and refuses every command. Starts reading the
    // fleet at once.
    ConsoleRoutes(CentralDatabaseThread& database, std::optional<QByteArray> token,
                  QObject* parent = nullptr);

    // Answers `request` through `reply`, at once or when the database has given what it needs;
    // nothing is answered once `receiver` is gone.
    void handle(const ConsoleRequest& request, QObject* receiver, ReplySink reply);

private:
    void refreshFleet();
    ConsoleReply fleetReply(bool wholePage) const;
    ConsoleReply metricsReply() const;

    CentralDatabaseThread& m_database;
    std::optional<QByteArray> m_token;
    FleetSnapshot m_snapshot;
    QTimer m_refresh;
    QList<std::function<void()>> m_awaitingFirstRead;
};

} // namespace tqc
