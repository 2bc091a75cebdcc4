#pragma once

#include "db/ConnectionParameters.h"
#include "db/Database.h"
#include "log/RepeatedFailure.h"
#include "platform/Clock.h"

#include <QObject>
#include <QString>

namespace tqc {

struct Settings;
class EventBox;
class DiagnosticLogs;
class UserPrompt;

// Event-box prefixes of a connection failure; the text follows after CR LF.
inline const QString SourceErrorPrefix = QStringLiteral("Source db Connection Error: ");
inline const QString TargetErrorPrefix = QStringLiteral("Stavemark Connection Error: ");

// The query that tells the target connection is alive (its first row must be there).
QString targetProbeSql();

// The state shown beside "Source db" and "Stavemark QC": a caption and its background colour.
struct ConnectionLabel {
    QString text;
    int red = 255;
    int green = 192;
    int blue = 192;

    static ConnectionLabel connected() { return {QStringLiteral("CONNECTED"), 192, 255, 192}; }
    static ConnectionLabel offline() { return {QStringLiteral("OFFLINE"), 255, 192, 192}; }
    bool operator==(const ConnectionLabel&) const = default;
};

// The three program-wide connections, their checks and the two connection tests of the options
// dialog. Failures never escape: they show in the event box, the message log and the flags. A
// side that stays down is reported when it fails, summarised at most once per PollRate while it
// stays down (or at once when the reason changes), and reported when it is back.
class Connections : public QObject {
    Q_OBJECT
public:
    Connections(Settings& settings, EventBox& events, DiagnosticLogs& logs, UserPrompt& prompt,
                const Clock& clock = systemClock(), QObject* parent = nullptr);

    Database& targetConnection() { return m_target; }
    Database& sourceConnection() { return m_source; }
    Database& configConnection() { return m_config; }
    // What the last connectTarget/OpenSource opened; the source editor opens its own connection
    // from the source one.
    const ConnectionParameters& targetConnectionParameters() const { return m_targetSpec; }
    const ConnectionParameters& sourceConnectionParameters() const { return m_sourceSpec; }

    void connectTarget();
    void OpenSource();
    void closeTarget();
    void closeSource();
    void openConfigConnection(qint16 option, const QString& databaseOrFile, const QString& server);
    void closeConfigConnection();

    // Private test connections: failures go to the prompt as "<number>  <description>".
    bool tryTargetConnection(qint16 option, const QString& databaseOrFile, const QString& server);
    bool trySourceConnection(qint16 option, const QString& databaseOrFile, const QString& server,
                             const QString& probeQuery);

    // The same for a connection described in full: the options dialog tests the values on its
    // screen (server kind, driver, login), not the ones the relay runs with.
    void openConfigConnection(const ConnectionParameters& spec);
    bool tryTargetConnection(const ConnectionParameters& spec);
    bool trySourceConnection(const ConnectionParameters& spec, const QString& probeQuery);

    void checkConnectionsSource();
    void CheckConnectionsTarget();
    void CheckConnections();

    bool sourceConnected() const { return m_sourceConnected; }
    bool targetConnected() const { return m_targetConnected; }
    bool connectionsOk() const { return m_connectionsOK; }
    const ConnectionLabel& sourceLabel() const { return m_sourceLabel; }
    const ConnectionLabel& targetLabel() const { return m_targetLabel; }
    // The status line of the last successful target test: the SQLite version of an embedded
    // target, or how a server connection is protected; empty when the label is hidden.
    const QString& serverType() const { return m_serverType; }

signals:
    void sourceLabelChanged(const tqc::ConnectionLabel& label);
    void targetLabelChanged(const tqc::ConnectionLabel& label);
    // A connection is down: the main window enables its reconnect timer.
    void reconnectRequested();
    // The status line beside the options dialog's target test; empty hides it.
    void serverTypeChanged(const QString& text);

private:
    bool openTarget();
    bool openSource();
    void reportSourceFailure(const DbError& error);
    // Tells the operator of a failed attempt when the repeated-failure rule lets it through;
    // whether it did. `shown`, when given, words `reason` for the event box; the same reason is
    // the same failure however it is worded.
    bool tell(RepeatedFailure& failure, const QString& prefix, const QString& reason,
              const QString& shown = {});
    void tellRecovery(RepeatedFailure& failure, const QString& side);
    void setSourceLabel(const ConnectionLabel& label);
    void setTargetLabel(const ConnectionLabel& label);
    void setServerType(const QString& text);
    void reportTestFailure(const DbError& error);

    Settings& m_settings;
    EventBox& m_events;
    DiagnosticLogs& m_logs;
    UserPrompt& m_prompt;

    Database m_target;
    Database m_source;
    Database m_config;
    ConnectionParameters m_targetSpec;
    ConnectionParameters m_sourceSpec;

    bool m_sourceConnected = false;
    bool m_targetConnected = false;
    bool m_connectionsOK = false;
    ConnectionLabel m_sourceLabel = ConnectionLabel::offline();
    ConnectionLabel m_targetLabel = ConnectionLabel::offline();
    QString m_serverType;
    RepeatedFailure m_sourceDown;
    RepeatedFailure m_targetDown;
};

} // namespace tqc
