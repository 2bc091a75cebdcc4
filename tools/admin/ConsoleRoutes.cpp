/*
 * Answers each console HTTP request by path and method. Relay pages, commands and answer polls
 * need the central database, so they are handed to the database thread through run() and answered
 * through the reply callback. The fleet table, metrics and health are answered from a snapshot
 * that a timer refreshes one read at a time. Fleet requests that arrive before the first read ends
 * wait in a queue, which the end of that read empties. The optional command token both turns on
 * the command form and is checked against every POST.
 */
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
#include <QPointer>

namespace tqc {

namespace {

namespace Status = HttpStatus;

const QByteArray Html = QByteArrayLiteral("text/html; charset=utf-8");
const QByteArray Json = QByteArrayLiteral("application/json");

ConsoleReply html(const QString& text, int status = Status::Ok) {
    return {status, Html, text.toUtf8(), {}};
}

ConsoleReply json(const QJsonObject& object, int status = Status::Ok) {
    return {status, Json, QJsonDocument(object).toJson(QJsonDocument::Compact), {}};
}

// Every database failure on a page becomes a 503 problem page that asks for a reload.
ConsoleReply unavailable(const QString& reason) {
    return html(problemPage(QStringLiteral("Central database unavailable"),
                            reason + QStringLiteral(". Reload the page to try again.")),
                Status::ServiceUnavailable);
}

// A command's refusal or failure; `outcome` is what the page shows it as.
ConsoleReply commandReply(int status, const QString& outcome, const QString& message) {
    return json({{QStringLiteral("outcome"), outcome}, {QStringLiteral("message"), message}},
                status);
}

ConsoleReply staticFile(const QString& path) {
    // Only these two paths are served; the list is built once, on the first call.
    static const QList<std::pair<QString, QByteArray>> consoleFiles{
        {QStringLiteral("/static/console.css"), QByteArrayLiteral("text/css; charset=utf-8")},
        {QStringLiteral("/static/console.js"),
         QByteArrayLiteral("text/javascript; charset=utf-8")}};
    for (const auto& [name, type] : consoleFiles) {
        if (name != path)
            continue;
        // The resource is named by the last path segment: "/static/console.js" is read from
        // ":/console/console.js".
        QFile file(QStringLiteral(":/console/") + path.section(u'/', -1));
        if (file.open(QIODevice::ReadOnly))
            return {Status::Ok, type, file.readAll(), {}};
    }
    // Any other path, or a listed file that cannot be opened, gets the 404 page.
    return html(problemPage(QStringLiteral("Not found"), QStringLiteral("No such page.")),
                Status::NotFound);
}

QString field(const QUrlQuery& query, const QString& name) {
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

// One relay's page, read on the database thread.
ConsoleReply relayPageReply(CentralDatabase& central, const QUrlQuery& query,
                            bool commandsAllowed) {
    const StatusRowKey key{field(query, QStringLiteral("workstation")),
                           field(query, QStringLiteral("device"))};
    // Both parts of the key are needed before the database is touched.
    if (key.workstation.isEmpty() || key.deviceCode.isEmpty())
        return html(problemPage(QStringLiteral("Which relay?"),
                                QStringLiteral("Give the workstation and the device.")),
                    Status::BadRequest);
    std::optional<qint64> item;
    // The item is optional, but when present it must parse: "item=abc" and an empty "item=" both
    // give 400.
    if (query.hasQueryItem(QStringLiteral("item"))) {
        bool ok = false;
        item = field(query, QStringLiteral("item")).toLongLong(&ok);
        if (!ok)
            return html(
                problemPage(QStringLiteral("Which item?"), QStringLiteral("The item is a number.")),
                Status::BadRequest);
    }
    QString reason;
    // The fleet is read afresh here, not taken from the snapshot, and a connection is asked for
    // only after that read worked; either failure fills `reason` and gives 503.
    const std::optional<FleetView> fleet = central.fleet(reason);
    Database* db = fleet ? central.connection(reason) : nullptr;
    if (!db)
        return unavailable(reason);
    // A failed read gives 503 with the database's first error, an unknown relay gives 404, and
    // only a found relay gets its page.
    const RelayLookup lookup = readRelayDetail(*db, *fleet, key, item);
    if (lookup.readFailed)
        return unavailable(QStringLiteral("cannot read the relay's batches: ") +
                           db->firstErrorText());
    if (!lookup.detail)
        return html(problemPage(QStringLiteral("No such relay"),
                                QStringLiteral("No relay reports for workstation \"%1\" and "
                                               "device \"%2\".")
                                    .arg(key.workstation, key.deviceCode)),
                    Status::NotFound);
    return html(relayPage(*lookup.detail, commandsAllowed));
}

// A remote command, sent on the database thread.
ConsoleReply commandSent(CentralDatabase& central, const QByteArray& body,
                         const std::optional<QByteArray>& token) {
    // A console without a token refuses every command before the body is even parsed.
    if (!token)
        return commandReply(Status::Forbidden, QStringLiteral("refused"),
                            QStringLiteral("Read-only console: it was started without "
                                           "--allow-commands."));
    const QUrlQuery form = formFields(body);
    // A missing token field decodes as empty, and tokensMatch never matches an empty value against
    // the expected token.
    if (!tokensMatch(field(form, QStringLiteral("token")).toUtf8(), *token))
        return commandReply(Status::Forbidden, QStringLiteral("refused"),
                            QStringLiteral("Wrong or missing command token."));
    const StatusRowKey key{field(form, QStringLiteral("workstation")),
                           field(form, QStringLiteral("device"))};
    const QString name = field(form, QStringLiteral("command"));
    // Only names in remoteCommandNames pass, so no other text reaches sendRemoteCommand as a
    // command.
    if (!remoteCommandNames().contains(name))
        return commandReply(Status::BadRequest, QStringLiteral("failed"),
                            QStringLiteral("Unknown command \"%1\".").arg(name));
    std::optional<QString> request;
    // Only the two value commands carry a request; every other command is sent with none.
    if (name == QLatin1String("Read Value") || name == QLatin1String("Write Value")) {
        const ValueRequest parts{field(form, QStringLiteral("section")),
                                 field(form, QStringLiteral("key")),
                                 field(form, QStringLiteral("third"))};
        if (parts.section.isEmpty() || parts.key.isEmpty())
            return commandReply(Status::BadRequest, QStringLiteral("failed"),
                                name + QStringLiteral(" needs a section and a key."));
        // The third field is the default for Read Value and the new value for Write Value; an
        // empty result from formatValueRequest becomes a 400.
        request = formatValueRequest(parts, name == QLatin1String("Read Value")
                                                ? ValueRequestKind::Read
                                                : ValueRequestKind::Write);
        if (!request)
            return commandReply(Status::BadRequest, QStringLiteral("failed"),
                                QStringLiteral("A part holds its own closing bracket."));
    }
    QString reason;
    Database* db = central.connection(reason);
    if (!db)
        return commandReply(Status::ServiceUnavailable, QStringLiteral("failed"), reason);
    // Busy maps to 409 and Failed to 502; any other outcome is answered 202 below.
    const SendResult sent = sendRemoteCommand(*db, key, name, request);
    if (sent.outcome == SendResult::Outcome::Busy)
        return commandReply(Status::Conflict, QStringLiteral("busy"), sent.message);
    if (sent.outcome == SendResult::Outcome::Failed)
        return commandReply(Status::BadGateway, QStringLiteral("failed"), sent.message);
    // Logout Admin is recognised by the relay but never answered.
    const bool answered = name != QLatin1String("Logout Admin");
    // request is echoed, empty when there is none, so the poll can pass it back to answerSoFar
    // unchanged.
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

// The relay's answer so far, read on the database thread.
ConsoleReply answerSoFar(CentralDatabase& central, const QUrlQuery& query) {
    const StatusRowKey key{field(query, QStringLiteral("workstation")),
                           field(query, QStringLiteral("device"))};
    const QString name = field(query, QStringLiteral("command"));
    const QString requestText = field(query, QStringLiteral("request"));
    // An empty request parameter stands for no request, matching the empty string commandSent
    // echoes for commands without one.
    const std::optional<QString> request =
        requestText.isEmpty() ? std::nullopt : std::optional<QString>(requestText);
    QString reason;
    Database* db = central.connection(reason);
    // With no connection the answer is still 200, with state waiting and the reason as message,
    // rather than an error status.
    if (!db)
        return json({{QStringLiteral("state"), QStringLiteral("waiting")},
                     {QStringLiteral("message"), reason}});
    const RemoteAnswer reply = waitForAnswer(*db, key, name, request, 1, [] {});
    // Done and Failed have their own states; every other outcome reads as waiting.
    const QString state = reply.outcome == RemoteAnswer::Outcome::Done ? QStringLiteral("done")
                          : reply.outcome == RemoteAnswer::Outcome::Failed
                              ? QStringLiteral("failed")
                              : QStringLiteral("waiting");
    return json({{QStringLiteral("state"), state},
                 {QStringLiteral("mode"), reply.mode},
                 {QStringLiteral("recent"), shownRecent(reply.result)}});
}

// Carries one fleet read back from the database thread: the fleet when the read worked, and the
// failure text central.fleet() wrote.
struct FleetRead {
    std::optional<FleetView> fleet;
    QString failure;
};

} // namespace

QUrlQuery formFields(const QByteArray& encoded) {
    // '+' becomes %20 first because QUrlQuery does not read '+' as a space, while form encoding
    // writes spaces that way; a real plus arrives as %2B and survives. "section=Main+Part" gives
    // "Main Part".
    QByteArray spaced = encoded;
    spaced.replace('+', QByteArrayLiteral("%20"));
    return QUrlQuery(QString::fromLatin1(spaced));
}

ConsoleRoutes::ConsoleRoutes(CentralDatabaseThread& database, std::optional<QByteArray> token,
                             QObject* parent)
    : QObject(parent)
    , m_database(database)
    , m_token(std::move(token)) {
    // The first read starts at once instead of after one timer interval, so early requests wait
    // only for that read.
    connect(&m_refresh, &QTimer::timeout, this, &ConsoleRoutes::refreshFleet);
    m_refresh.start(FleetRefreshMilliseconds);
    refreshFleet();
}

void ConsoleRoutes::handle(const ConsoleRequest& request, QObject* receiver, ReplySink reply) {
    const QString& path = request.path;
    // /command takes POST only and every other path GET only; a wrong method gets 405 with an
    // Allow header.
    if (path == QLatin1String("/command")) {
        if (request.method != "POST")
            return reply(
                {Status::MethodNotAllowed, "text/plain", "POST only\n", {{"Allow", "POST"}}});
        // The token is copied into the task, so the database thread never reads this object's
        // member.
        const std::optional<QByteArray> token = m_token;
        return m_database.run<ConsoleReply>(
            [body = request.body, token](CentralDatabase& central) {
                return commandSent(central, body, token);
            },
            receiver, std::move(reply));
    }
    if (request.method != "GET")
        return reply({Status::MethodNotAllowed, "text/plain", "GET only\n", {{"Allow", "GET"}}});
    if (path == QLatin1String("/") || path == QLatin1String("/fleet-table")) {
        const bool wholePage = path == QLatin1String("/");
        // Once any read has ended, successful or not, the fleet is answered from the snapshot
        // without touching the database.
        if (m_snapshot.anyReadEnded())
            return reply(fleetReply(wholePage));
        // Before the first read there is nothing to show: answer when it ends.
        const QPointer<QObject> guard(receiver);
        // If the receiver is gone by the time the read ends, guard is null and the queued answer
        // does nothing.
        m_awaitingFirstRead << [this, guard, wholePage, reply = std::move(reply)] {
            if (guard)
                reply(fleetReply(wholePage));
        };
        return;
    }
    if (path == QLatin1String("/relay")) {
        const bool commandsAllowed = m_token.has_value();
        return m_database.run<ConsoleReply>(
            [query = request.query, commandsAllowed](CentralDatabase& central) {
                return relayPageReply(central, query, commandsAllowed);
            },
            receiver, std::move(reply));
    }
    if (path == QLatin1String("/answer"))
        return m_database.run<ConsoleReply>(
            [query = request.query](CentralDatabase& central) {
                return answerSoFar(central, query);
            },
            receiver, std::move(reply));
    // Metrics and health come from the snapshot alone, with no database call.
    if (path == QLatin1String("/metrics"))
        return reply(metricsReply());
    if (path == QLatin1String("/healthz"))
        return reply({Status::Ok,
                      "text/plain; charset=utf-8",
                      m_snapshot.healthText(QDateTime::currentDateTime()).toUtf8(),
                      {}});
    reply(staticFile(path));
}

void ConsoleRoutes::refreshFleet() {
    // While a read is still running, timer ticks are dropped, so a slow database never has reads
    // piling up on its thread.
    if (m_snapshot.isReading())
        return;
    // The read is marked as started before the task is queued, so a tick that arrives meanwhile
    // already sees it in progress.
    m_snapshot.readStarted(QDateTime::currentDateTime());
    m_database.run<FleetRead>(
        [](CentralDatabase& central) {
            FleetRead read;
            read.fleet = central.fleet(read.failure);
            return read;
        },
        this,
        [this](const FleetRead& read) {
            m_snapshot.readEnded(read.fleet, read.failure, QDateTime::currentDateTime());
            // The queue is swapped out before any answer runs, so answers never walk a list that
            // changes under them. It is emptied after every read, though it only fills before the
            // first read ends.
            const QList<std::function<void()>> waiting = std::exchange(m_awaitingFirstRead, {});
            for (const std::function<void()>& answer : waiting)
                answer();
        });
}

ConsoleReply ConsoleRoutes::fleetReply(bool wholePage) const {
    const std::optional<FleetView>& fleet = m_snapshot.fleet();
    // No fleet means no read has worked yet: the whole page becomes the 503 problem page, and the
    // table request becomes a 503 paragraph with the reason escaped.
    if (!fleet) {
        const QString reason = m_snapshot.lastFailure();
        return wholePage ? unavailable(reason)
                         : html(QStringLiteral("<p class=\"problem\">") + reason.toHtmlEscaped() +
                                    QStringLiteral("</p>"),
                                Status::ServiceUnavailable);
    }
    // The figures read before stay on show, marked with their age, while the database is away.
    const QString stale =
        m_snapshot.lastReadSucceeded()
            ? QString()
            : QStringLiteral("The central database could not be read since %1 (%2); these "
                             "figures are from then.")
                  .arg(m_snapshot.fleetReadAt().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                       m_snapshot.lastFailure());
    // The stale note is empty when the latest read worked; otherwise it gives the time of the
    // shown fleet's read and the latest failure.
    return html(wholePage ? fleetPage(*fleet, m_token.has_value(), stale)
                          : fleetTable(*fleet, stale));
}

ConsoleReply ConsoleRoutes::metricsReply() const {
    // Served in the Prometheus text format version 0.0.4, built from the snapshot's fleet
    // (possibly none), whether the latest read worked, and the fleet's age in seconds now.
    return {Status::Ok,
            "text/plain; version=0.0.4; charset=utf-8",
            metricsText(m_snapshot.fleet(), m_snapshot.lastReadSucceeded(),
                        m_snapshot.fleetAgeSeconds(QDateTime::currentDateTime()))
                .toUtf8(),
            {}};
}

} // namespace tqc
