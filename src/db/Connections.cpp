#include "db/Connections.h"

#include "db/ConnectionSecurity.h"
#include "log/DiagnosticLogs.h"
#include "log/EventBox.h"
#include "platform/UserPrompt.h"
#include "settings/Settings.h"

namespace tqc {

namespace {

const QString TargetTestQuery = QStringLiteral("SELECT * FROM xcftSystem");
constexpr qint16 TargetProbeStep = 3; // the message-log line of a failed probe

QString engineName(Engine engine) {
    return engine == Engine::Postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQL Server");
}

// The check reads the probe's first row: moving to the first row of an empty result fails too.
bool probeFirstRow(Database& db, const QString& sql, DbError& failure) {
    const auto value = db.queryValue(sql);
    if (!value) {
        failure = db.lastError();
        return false;
    }
    if (!value->isValid()) {
        failure = {db.driverName(), QStringLiteral("0"), QStringLiteral("No row: ") + sql};
        return false;
    }
    return true;
}

} // namespace

QString targetProbeSql() {
    return QStringLiteral("Select ynLogStartup from xcftSystem");
}

Connections::Connections(Settings& settings, EventBox& events, DiagnosticLogs& logs,
                         UserPrompt& prompt, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_events(events)
    , m_logs(logs)
    , m_prompt(prompt)
    , m_sourceDown(clock)
    , m_targetDown(clock) {}

void Connections::connectTarget() {
    if (!openTarget())
        tell(m_targetDown, TargetErrorPrefix, m_target.firstErrorText());
}

void Connections::OpenSource() {
    if (!openSource())
        reportSourceFailure(m_source.lastError());
}

bool Connections::openTarget() {
    m_targetSpec = targetSpec(m_settings);
    return m_target.open(m_targetSpec);
}

bool Connections::openSource() {
    m_sourceSpec = sourceSpec(m_settings);
    return m_source.open(m_sourceSpec);
}

void Connections::reportSourceFailure(const DbError& error) {
    if (tell(m_sourceDown, SourceErrorPrefix, error.description))
        m_logs.reportError(QStringLiteral("basMod1"), QStringLiteral("OpenSource"), 0, error.source,
                           error.number, error.description);
}

bool Connections::tell(RepeatedFailure& failure, const QString& prefix, const QString& reason,
                       const QString& shown) {
    // The same reason is the same failure, however each attempt words it.
    const QString detail = shown.isEmpty() ? reason : shown;
    switch (failure.failed(reason, m_settings.collection.PollRate)) {
    case RepeatedFailure::Report::Full:
        m_events.setEventLines({prefix, detail});
        return true;
    case RepeatedFailure::Report::Summary:
        m_events.setEventLines({prefix + failure.stillFailing(), detail});
        return true;
    case RepeatedFailure::Report::Quiet:
        break;
    }
    return false;
}

void Connections::tellRecovery(RepeatedFailure& failure, const QString& side) {
    if (failure.succeeded())
        m_events.appendEventLine(side + QStringLiteral(" connection is back ") +
                                 failure.endedAfter());
}

void Connections::closeTarget() {
    m_target.close();
}

void Connections::closeSource() {
    m_source.close();
}

void Connections::openConfigConnection(qint16 option, const QString& databaseOrFile,
                                       const QString& server) {
    openConfigConnection(targetSpec(m_settings, option, databaseOrFile, server));
}

void Connections::openConfigConnection(const ConnectionParameters& spec) {
    // A failed open leaves the connection closed; the dialog's own queries then report it.
    m_config.open(spec);
}

void Connections::closeConfigConnection() {
    m_config.close();
}

bool Connections::tryTargetConnection(qint16 option, const QString& databaseOrFile,
                                      const QString& server) {
    return tryTargetConnection(targetSpec(m_settings, option, databaseOrFile, server));
}

bool Connections::tryTargetConnection(const ConnectionParameters& spec) {
    // A failed test must not leave an earlier test's status showing beside it.
    setServerType({});
    Database test;
    if (!test.open(spec) || !test.queryValue(TargetTestQuery)) {
        reportTestFailure(test.lastError());
        return false;
    }
    if (test.engine() != Engine::Sqlite) {
        // How the login and the data travel: the first thing to see after changing dbEncrypt.
        setServerType(engineName(test.engine()) + QStringLiteral(": ") +
                      describeEncryption(test, spec.encryption));
        return true;
    }
    const auto version = test.queryValue(QStringLiteral("SELECT sqlite_version()"));
    if (!version) {
        reportTestFailure(test.lastError());
        return false;
    }
    setServerType(QStringLiteral("SQLite ") + version->toString() +
                  QStringLiteral(" Connection Detected"));
    return true;
}

bool Connections::trySourceConnection(qint16 option, const QString& databaseOrFile,
                                      const QString& server, const QString& probeQuery) {
    return trySourceConnection(sourceSpec(m_settings, option, databaseOrFile, server), probeQuery);
}

bool Connections::trySourceConnection(const ConnectionParameters& spec, const QString& probeQuery) {
    Database test;
    if (!test.open(spec) || !test.queryValue(probeQuery)) {
        reportTestFailure(test.lastError());
        return false;
    }
    return true;
}

void Connections::checkConnectionsSource() {
    m_sourceConnected = false;
    if (!m_source.isOpen()) {
        setSourceLabel(ConnectionLabel::offline());
        // Why it cannot be opened again; or, opened again at once (connected from the next
        // check on), why it was closed, unless that ends a failure already being counted.
        const DbError closedBecause = m_source.lastError();
        if (!openSource())
            reportSourceFailure(m_source.lastError());
        else if (!m_sourceDown.failing())
            reportSourceFailure(closedBecause);
        return;
    }
    setSourceLabel(ConnectionLabel::connected());
    m_sourceConnected = true;
    tellRecovery(m_sourceDown, QStringLiteral("Source db"));
}

void Connections::CheckConnectionsTarget() {
    m_targetConnected = false;
    const bool foundOpen = m_target.isOpen();
    const QString closedBecause = m_target.firstErrorText();
    if (!foundOpen) {
        // The label stays OFFLINE until the next check even when the reopen succeeds.
        setTargetLabel(ConnectionLabel::offline());
        openTarget();
    } else {
        setTargetLabel(ConnectionLabel::connected());
    }

    DbError failure;
    if (probeFirstRow(m_target, targetProbeSql(), failure)) {
        // A connection found closed (a hung call dropped it) is reported even when it opened
        // again at once; within a failure that is being counted, the reopen ends it.
        if (!foundOpen && !m_targetDown.failing())
            tell(m_targetDown, TargetErrorPrefix, closedBecause);
        m_targetConnected = true;
        tellRecovery(m_targetDown, QStringLiteral("Stavemark"));
        return;
    }
    setTargetLabel(ConnectionLabel::offline());
    openTarget();
    // The step, two blanks, the error's number, " - ", and in plain words why the connection
    // cannot be opened or what the probe met on an open one.
    const bool reopened = m_target.isOpen();
    const QString reason = reopened
                               ? QStringLiteral("The check query failed: ") + failure.description
                               : m_target.firstErrorText();
    const QString number = reopened ? failure.number : m_target.lastError().number;
    if (tell(m_targetDown, TargetErrorPrefix, reason,
             QStringLiteral("%1  %2 - %3").arg(TargetProbeStep).arg(number, reason)))
        m_logs.reportError(QStringLiteral("frmMain"), QStringLiteral("CheckConnectionsTarget"),
                           TargetProbeStep, failure.source, failure.number, failure.description);
}

void Connections::CheckConnections() {
    checkConnectionsSource();
    CheckConnectionsTarget();
    m_connectionsOK = m_sourceConnected && m_targetConnected;
    if (!m_connectionsOK)
        emit reconnectRequested();
}

void Connections::setSourceLabel(const ConnectionLabel& label) {
    m_sourceLabel = label;
    emit sourceLabelChanged(label);
}

void Connections::setTargetLabel(const ConnectionLabel& label) {
    m_targetLabel = label;
    emit targetLabelChanged(label);
}

void Connections::setServerType(const QString& text) {
    m_serverType = text;
    emit serverTypeChanged(text);
}

void Connections::reportTestFailure(const DbError& error) {
    m_prompt.inform(error.number + QStringLiteral("  ") + error.description);
}

} // namespace tqc
