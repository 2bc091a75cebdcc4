#include "PgTestDatabase.h"
#include "ScriptedPrompt.h"
#include "StatusAdmin.h"
#include "StatusRig.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsLoader.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

using namespace tqc;

Q_DECLARE_METATYPE(tqc::Engine)

namespace {

const QString Running = QStringLiteral("Running");

void addEngineRows() {
    QTest::addColumn<Engine>("engine");
    QTest::newRow("sqlite") << Engine::Sqlite;
    QTest::newRow("postgresql") << Engine::Postgres;
}

// A relay that has written its row once; QVERIFY/QSKIP leave the calling test.
#define OPEN_RELAY(rig)                                                                            \
    QFETCH(Engine, engine);                                                                        \
    if (engine == Engine::Postgres)                                                                \
        TQC_REQUIRE_PG();                                                                          \
    StatusRig rig(engine);                                                                         \
    QVERIFY2(rig.isReady(), qPrintable(rig.target.error()));                                       \
    rig.status.LogAppStatus(StatusWrite::Startup, QStringLiteral("Startup"))

// The admin tool's program folder: a settings file whose target is `settings`' target.
bool writeToolSettings(const QString& folder, const Settings& settings) {
    ScriptedPrompt prompt;
    return SaveSettingKeys(QDir(folder).filePath(QStringLiteral("TravenorQC.ini")), settings,
                           settingKeysOf(QStringLiteral("Connections")), prompt);
}

struct ToolRun {
    int status = -1;
    QString out;
    QString err;
};

ToolRun runTool(const QString& folder, const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral(TQC_ADMIN),
               QStringList{QStringLiteral("--folder"), folder} + arguments);
    tool.waitForFinished(60000);
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput()),
            QString::fromUtf8(tool.readAllStandardError())};
}

} // namespace

class TestAdmin : public QObject {
    Q_OBJECT
private slots:
    void listShowsEveryRelay_data() { addEngineRows(); }
    void listShowsEveryRelay() {
        OPEN_RELAY(rig);
        const std::optional<QList<StatusLine>> lines =
            listStatusRows(rig.target.db(), QDateTime::currentDateTime());
        QVERIFY(lines && lines->size() == 1);
        const StatusLine& line = lines->first();
        QCOMPARE(line.workstation, "WS1");
        QCOMPARE(line.device, "DEV1");
        QCOMPARE(line.version, statusVersionText());
        QCOMPARE(line.mode, "Startup");
        QCOMPARE(line.recent, "Last Batch ID: 42");
        QVERIFY(line.driftSeconds.has_value());
        QVERIFY(line.secondsSilent && *line.secondsSilent >= 0 && *line.secondsSilent < 600);
        const QStringList text = formatStatusLines(*lines).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(text.size(), 2);
        QVERIFY(text.at(0).startsWith(QLatin1String("WORKSTATION")));
        QVERIFY(text.at(1).startsWith(QLatin1String("WS1")));
    }

    // The relay's status writes stand between the tool's looks at the row.
    void sendWaitsForTheAcknowledgment_data() {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("answer");
        for (const auto& [name, engine] :
             {std::pair{"sqlite", Engine::Sqlite}, std::pair{"postgresql", Engine::Postgres}}) {
            const QString n = QLatin1String(name);
            QTest::newRow(qPrintable(n + " read value"))
                << engine << "Read Value"
                << "[Data Collection]{PollRate}<30>" << int(RemoteAnswer::Outcome::Done) << "45";
            QTest::newRow(qPrintable(n + " shutdown app"))
                << engine << "Shutdown App" << QString() << int(RemoteAnswer::Outcome::Done)
                << "Last Batch ID: 7";
            QTest::newRow(qPrintable(n + " restart app, no launcher"))
                << engine << "Restart App" << QString() << int(RemoteAnswer::Outcome::Failed)
                << "Last Batch ID: 7";
        }
    }
    void sendWaitsForTheAcknowledgment() {
        QFETCH(QString, command);
        QFETCH(QString, request);
        QFETCH(int, outcome);
        QFETCH(QString, answer);
        OPEN_RELAY(rig);
        QSignalSpy closeRequests(&rig.status, &AppStatus::closeRequested);
        QVERIFY(rig.leave(Running, QStringLiteral("Last Batch ID: 7")));
        const std::optional<QString> sent =
            request.isEmpty() ? std::nullopt : std::optional<QString>(request);
        QCOMPARE(sendRemoteCommand(rig.target.db(), rig.key(), command, sent), QString());
        QCOMPARE(rig.row().value("strMode").toString(), command + QStringLiteral(" (xRem)"));

        int statusWrites = 0;
        const RemoteAnswer reply = waitForAnswer(rig.target.db(), rig.key(), command, sent, 3, [&] {
            ++statusWrites;
            rig.status.LogAppStatus(StatusWrite::Periodic, Running);
        });
        QCOMPARE(int(reply.outcome), outcome);
        QCOMPARE(statusWrites, 1);
        QCOMPARE(reply.recent, answer);
        QCOMPARE(closeRequests.size(), command == QLatin1String("Shutdown App") ? 1 : 0);
    }

    void silentRelayTimesOut() {
        StatusRig rig(Engine::Sqlite);
        QVERIFY2(rig.isReady(), qPrintable(rig.target.error()));
        rig.status.LogAppStatus(StatusWrite::Startup, QStringLiteral("Startup"));
        QCOMPARE(sendRemoteCommand(rig.target.db(), rig.key(), "Sync Local DT", std::nullopt),
                 QString());
        int looks = 1;
        const RemoteAnswer reply = waitForAnswer(rig.target.db(), rig.key(), "Sync Local DT",
                                                 std::nullopt, 3, [&looks] { ++looks; });
        QCOMPARE(reply.outcome, RemoteAnswer::Outcome::TimedOut);
        QCOMPARE(looks, 3);
    }

    void unknownRelayOrCommandIsRefused() {
        StatusRig rig(Engine::Sqlite);
        QVERIFY2(rig.isReady(), qPrintable(rig.target.error()));
        rig.status.LogAppStatus(StatusWrite::Startup, QStringLiteral("Startup"));
        QVERIFY(sendRemoteCommand(rig.target.db(), {"WS9", "DEV1"}, "Shutdown App", std::nullopt)
                    .contains(QLatin1String("\"WS9\"")));
        QVERIFY(sendRemoteCommand(rig.target.db(), rig.key(), "Format Disk", std::nullopt)
                    .startsWith(QLatin1String("unknown command")));
        QCOMPARE(rig.row().value("strMode").toString(), "Startup");
    }

    // The program itself: a listing, a silent relay, an unknown one, a refused connection.
    void toolProgram() {
        StatusRig rig(Engine::Sqlite);
        QVERIFY2(rig.isReady(), qPrintable(rig.target.error()));
        rig.status.LogAppStatus(StatusWrite::Startup, QStringLiteral("Startup"));
        QTemporaryDir folder;
        Settings settings;
        rig.target.useAsTarget(settings);
        QVERIFY(writeToolSettings(folder.path(), settings));

        ToolRun run = runTool(folder.path(), {"list"});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains(QLatin1String("WS1")), qPrintable(run.out));

        run = runTool(folder.path(),
                      {"send", "WS1", "DEV1", "Read Value", "--section", "Data Collection", "--key",
                       "PollRate", "--default", "30", "--timeout", "0"});
        QCOMPARE(run.status, 3);
        QVERIFY2(run.err.contains(QLatin1String("no answer")), qPrintable(run.err));
        QCOMPARE(rig.row().value("strRecent").toString(), "[Data Collection]{PollRate}<30>");

        run = runTool(folder.path(), {"send", "WS9", "DEV1", "Shutdown App"});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QLatin1String("no relay reports")), qPrintable(run.err));

        settings.connections.dbConnOption = 1; // a server where nothing listens
        settings.connections.dbServerKind = QStringLiteral("POSTGRESQL");
        settings.connections.dbServer = QStringLiteral("127.0.0.1:1");
        QVERIFY(writeToolSettings(folder.path(), settings));
        run = runTool(folder.path(), {"list"});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QLatin1String("cannot connect")), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestAdmin)
#include "tst_admin.moc"
