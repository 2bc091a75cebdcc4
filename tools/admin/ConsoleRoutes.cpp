#include "ConsoleRoutes.h"

#include "CommandToken.h"
#include "ConsolePages.h"
#include "MetricsText.h"
#include "RelayDetail.h"
#include "StatusAdmin.h"
#include "control/ValueRequest.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace tqc {

namespace {

using Status = QHttpServerResponder::StatusCode;

const QByteArray Html = QByteArrayLiteral("text/html; charset=utf-8");
const QByteArray Json = QByteArrayLiteral("application/json");

ConsoleReply html(const QString& text, Status status = Status::Ok) {
    return {status, Html, text.toUtf8(), {}};
}

ConsoleReply json(const QJsonObject& object, Status status = Status::Ok) {
    return {status, Json, QJsonDocument(object).toJson(QJsonDocument::Compact), {}};
}

ConsoleReply unavailable(const QString& reason) {
    return html(problemPage(QStringLiteral("Central database unavailable"),
                            reason + QStringLiteral(". Reload the page to try again.")),
                Status::ServiceUnavailable);
}

// A command's refusal or failure; `outcome` is what the page shows it as.
ConsoleReply commandReply(Status status, const QString& outcome, const QString& message) {
    return json({{QStringLiteral("outcome"), outcome}, {QStringLiteral("message"), message}},
                status);
}

ConsoleReply staticFile(const QString& path) {
    static const QList<std::pair<QString, QByteArray>> consoleFiles{
        {QStringLiteral("/static/console.css"), QByteArrayLiteral("text/css; charset=utf-8")},
        {QStringLiteral("/static/console.js"),
         QByteArrayLiteral("text/javascript; charset=utf-8")}};
    for (const auto& [name, type] : consoleFiles) {
        if (name != path)
            continue;
        QFile file(QStringLiteral(":/console/") + path.section(u'/', -1));
        if (file.open(QIODevice::ReadOnly))
            return {Status::Ok, type, file.readAll(), {}};
    }
    return html(problemPage(QStringLiteral("Not found"), QStringLiteral("No such page.")),
                Status::NotFound);
}

QString field(const QUrlQuery& query, const QString& name) {
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

QUrlQuery formFields(const QByteArray& encoded) {
    QByteArray spaced = encoded;
    spaced.replace('+', QByteArrayLiteral("%20"));
    return QUrlQuery(QString::fromLatin1(spaced));
}

ConsoleRoutes::ConsoleRoutes(CentralDatabase& central, std::optional<QByteArray> token)
    : m_central(central)
    , m_token(std::move(token)) {}

ConsoleReply ConsoleRoutes::handle(const ConsoleRequest& request) {
    const bool get = request.method == "GET";
    const QString& path = request.path;
    if (path == QLatin1String("/command")) {
        if (request.method != "POST")
            return {Status::MethodNotAllowed, "text/plain", "POST only\n", {{"Allow", "POST"}}};
        return command(request.body);
    }
    if (!get)
        return {Status::MethodNotAllowed, "text/plain", "GET only\n", {{"Allow", "GET"}}};
    if (path == QLatin1String("/"))
        return fleetPage();
    if (path == QLatin1String("/fleet-table"))
        return fleetTable();
    if (path == QLatin1String("/relay"))
        return relayPage(request.query);
    if (path == QLatin1String("/metrics"))
        return metrics();
    if (path == QLatin1String("/healthz"))
        return {Status::Ok, "text/plain", "ok\n", {}};
    if (path == QLatin1String("/answer"))
        return answer(request.query);
    return staticFile(path);
}

ConsoleReply ConsoleRoutes::fleetPage() {
    QString reason;
    const std::optional<FleetView> fleet = m_central.fleet(reason);
    return fleet ? html(tqc::fleetPage(*fleet, m_token.has_value())) : unavailable(reason);
}

ConsoleReply ConsoleRoutes::fleetTable() {
    QString reason;
    const std::optional<FleetView> fleet = m_central.fleet(reason);
    return fleet ? html(tqc::fleetTable(*fleet))
                 : html(QStringLiteral("<p class=\"problem\">") + reason.toHtmlEscaped() +
                            QStringLiteral("</p>"),
                        Status::ServiceUnavailable);
}

ConsoleReply ConsoleRoutes::relayPage(const QUrlQuery& query) {
    const StatusRowKey key{field(query, QStringLiteral("workstation")),
                           field(query, QStringLiteral("device"))};
    if (key.workstation.isEmpty() || key.deviceCode.isEmpty())
        return html(problemPage(QStringLiteral("Which relay?"),
                                QStringLiteral("Give the workstation and the device.")),
                    Status::BadRequest);
    std::optional<qint64> item;
    if (query.hasQueryItem(QStringLiteral("item"))) {
        bool ok = false;
        item = field(query, QStringLiteral("item")).toLongLong(&ok);
        if (!ok)
            return html(
                problemPage(QStringLiteral("Which item?"), QStringLiteral("The item is a number.")),
                Status::BadRequest);
    }
    QString reason;
    const std::optional<FleetView> fleet = m_central.fleet(reason);
    Database* db = fleet ? m_central.connection(reason) : nullptr;
    if (!db)
        return unavailable(reason);
    const RelayLookup lookup = readRelayDetail(*db, *fleet, key, item, m_central.settings());
    if (lookup.readFailed)
        return unavailable(QStringLiteral("cannot read the relay's batches: ") +
                           db->firstErrorText());
    if (!lookup.detail)
        return html(problemPage(QStringLiteral("No such relay"),
                                QStringLiteral("No relay reports for workstation \"%1\" and "
                                               "device \"%2\".")
                                    .arg(key.workstation, key.deviceCode)),
                    Status::NotFound);
    return html(tqc::relayPage(*lookup.detail, m_token.has_value()));
}

ConsoleReply ConsoleRoutes::metrics() {
    QString reason;
    return {Status::Ok,
            "text/plain; version=0.0.4; charset=utf-8",
            metricsText(m_central.fleet(reason)).toUtf8(),
            {}};
}

ConsoleReply ConsoleRoutes::command(const QByteArray& body) {
    if (!m_token)
        return commandReply(Status::Forbidden, QStringLiteral("refused"),
                            QStringLiteral("Read-only console: it was started without "
                                           "--allow-commands."));
    const QUrlQuery form = formFields(body);
    if (!tokensMatch(field(form, QStringLiteral("token")).toUtf8(), *m_token))
        return commandReply(Status::Forbidden, QStringLiteral("refused"),
                            QStringLiteral("Wrong or missing command token."));
    const StatusRowKey key{field(form, QStringLiteral("workstation")),
                           field(form, QStringLiteral("device"))};
    const QString name = field(form, QStringLiteral("command"));
    if (!remoteCommandNames().contains(name))
        return commandReply(Status::BadRequest, QStringLiteral("failed"),
                            QStringLiteral("Unknown command \"%1\".").arg(name));
    std::optional<QString> request;
    if (name == QLatin1String("Read Value") || name == QLatin1String("Write Value")) {
        const ValueRequest parts{field(form, QStringLiteral("section")),
                                 field(form, QStringLiteral("key")),
                                 field(form, QStringLiteral("third"))};
        if (parts.section.isEmpty() || parts.key.isEmpty())
            return commandReply(Status::BadRequest, QStringLiteral("failed"),
                                name + QStringLiteral(" needs a section and a key."));
        request = formatValueRequest(parts, name == QLatin1String("Read Value")
                                                ? ValueRequestKind::Read
                                                : ValueRequestKind::Write);
        if (!request)
            return commandReply(Status::BadRequest, QStringLiteral("failed"),
                                QStringLiteral("A part holds its own closing bracket."));
    }
    QString reason;
    Database* db = m_central.connection(reason);
    if (!db)
        return commandReply(Status::ServiceUnavailable, QStringLiteral("failed"), reason);
    const SendResult sent = sendRemoteCommand(*db, key, name, request);
    if (sent.outcome == SendResult::Outcome::Busy)
        return commandReply(Status::Conflict, QStringLiteral("busy"), sent.message);
    if (sent.outcome == SendResult::Outcome::Failed)
        return commandReply(Status::BadGateway, QStringLiteral("failed"), sent.message);
    // Logout Admin is recognised by the relay but never answered.
    const bool answered = name != QLatin1String("Logout Admin");
    return json(
        {{QStringLiteral("outcome"), QStringLiteral("sent")},
         {QStringLiteral("awaitAnswer"), answered},
         {QStringLiteral("command"), name},
         {QStringLiteral("request"), request.value_or(QString())},
         {QStringLiteral("message"),
          QString(name + (answered ? QStringLiteral(" sent; waiting for the relay's answer.")
                                   : QStringLiteral(" sent.")))}},
        Status::Accepted);
}

ConsoleReply ConsoleRoutes::answer(const QUrlQuery& query) {
    const StatusRowKey key{field(query, QStringLiteral("workstation")),
                           field(query, QStringLiteral("device"))};
    const QString name = field(query, QStringLiteral("command"));
    const QString requestText = field(query, QStringLiteral("request"));
    const std::optional<QString> request =
        requestText.isEmpty() ? std::nullopt : std::optional<QString>(requestText);
    QString reason;
    Database* db = m_central.connection(reason);
    if (!db)
        return json({{QStringLiteral("state"), QStringLiteral("waiting")},
                     {QStringLiteral("message"), reason}});
    const RemoteAnswer reply = waitForAnswer(*db, key, name, request, 1, [] {});
    const QString state = reply.outcome == RemoteAnswer::Outcome::Done ? QStringLiteral("done")
                          : reply.outcome == RemoteAnswer::Outcome::Failed
                              ? QStringLiteral("failed")
                              : QStringLiteral("waiting");
    return json({{QStringLiteral("state"), state},
                 {QStringLiteral("mode"), reply.mode},
                 {QStringLiteral("recent"), shownRecent(reply.result)}});
}

} // namespace tqc
