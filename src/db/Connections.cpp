#include "db/Connections.h"

#include "monitor/DiagnosticLogs.h"
#include "monitor/EventBox.h"
#include "platform/UserPrompt.h"
#include "settings/Settings.h"

namespace tqc {

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString TargetProbe = QStringLiteral("Select ynLogStartup from xcftSystem");
const QString TargetTestQuery = QStringLiteral("SELECT * FROM xcftSystem");
constexpr qint16 TargetProbeStep = 3; // the error line reported when the probe fails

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

Connections::Connections(Settings& settings, EventBox& events, DiagnosticLogs& logs,
                         UserPrompt& prompt, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_events(events)
    , m_logs(logs)
    , m_prompt(prompt) {}

void Connections::OpenTarget() {
    m_targetSpec = targetSpec(m_settings);
    if (!m_target.open(m_targetSpec))
        m_events.SetEventText(TargetErrorPrefix + CrLf + m_target.firstErrorText());
}

void Connections::OpenSource() {
    m_sourceSpec = sourceSpec(m_settings);
    if (!m_source.open(m_sourceSpec)) {
        const DbError& error = m_source.lastError();
        m_logs.reportError(QStringLiteral("basMod1"), QStringLiteral("OpenSource"), 0, error.source,
                           error.number, error.description);
        m_events.SetEventText(SourceErrorPrefix + CrLf + error.description);
    }
}

void Connections::CloseTarget() {
    m_target.close();
}

void Connections::CloseSource() {
    m_source.close();
}

void Connections::OpenConfigConnection(qint16 option, const QString& databaseOrFile,
                                       const QString& server) {
    OpenConfigConnection(targetSpec(m_settings, option, databaseOrFile, server));
}

void Connections::OpenConfigConnection(const ConnectionParameters& spec) {
    // A failed open leaves the connection closed; the dialog's own queries then report it.
    m_config.open(spec);
}

void Connections::CloseConfigConnection() {
    m_config.close();
}

bool Connections::TestTargetConnection(qint16 option, const QString& databaseOrFile,
                                       const QString& server) {
    return TestTargetConnection(targetSpec(m_settings, option, databaseOrFile, server));
}

bool Connections::TestTargetConnection(const ConnectionParameters& spec) {
    Database test;
    if (!test.open(spec) || !test.queryValue(TargetTestQuery)) {
        reportTestFailure(test.lastError());
        return false;
    }
    setServerType({});
    if (test.engine() == Engine::Sqlite) {
        const auto version = test.queryValue(QStringLiteral("SELECT sqlite_version()"));
        if (!version) {
            reportTestFailure(test.lastError());
            return false;
        }
        setServerType(QStringLiteral("SQLite ") + version->toString());
    }
    return true;
}

bool Connections::TestSourceConnection(qint16 option, const QString& databaseOrFile,
                                       const QString& server, const QString& probeQuery) {
    return TestSourceConnection(sourceSpec(m_settings, option, databaseOrFile, server), probeQuery);
}

bool Connections::TestSourceConnection(const ConnectionParameters& spec,
                                       const QString& probeQuery) {
    Database test;
    if (!test.open(spec) || !test.queryValue(probeQuery)) {
        reportTestFailure(test.lastError());
        return false;
    }
    return true;
}

void Connections::CheckConnectionsSource() {
    m_sourceConnected = false;
    if (!m_source.isOpen()) {
        setSourceLabel(ConnectionLabel::offline());
        m_events.SetEventText(SourceErrorPrefix + CrLf + m_source.firstErrorText());
        OpenSource(); // connected from the next check on
        return;
    }
    setSourceLabel(ConnectionLabel::connected());
    m_sourceConnected = true;
}

void Connections::CheckConnectionsTarget() {
    m_targetConnected = false;
    if (!m_target.isOpen()) {
        // The label stays OFFLINE until the next check even when the reopen succeeds.
        setTargetLabel(ConnectionLabel::offline());
        m_events.SetEventText(TargetErrorPrefix + CrLf + m_target.firstErrorText());
        OpenTarget();
    } else {
        setTargetLabel(ConnectionLabel::connected());
    }

    DbError failure;
    if (probeFirstRow(m_target, TargetProbe, failure)) {
        m_targetConnected = true;
        return;
    }
    m_logs.reportError(QStringLiteral("frmMain"), QStringLiteral("CheckConnectionsTarget"),
                       TargetProbeStep, failure.source, failure.number, failure.description);
    setTargetLabel(ConnectionLabel::offline());
    OpenTarget();
    // Written after the reopen attempt so that the check's own account is what stays visible.
    m_events.SetEventText(TargetErrorPrefix + CrLf + QString::number(TargetProbeStep) +
                          QStringLiteral("  ") + failure.number + QStringLiteral(" - ") +
                          failure.description);
}

void Connections::CheckConnections() {
    CheckConnectionsSource();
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
