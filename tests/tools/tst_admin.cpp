/*
 * Tests the status administration library and the admin tool against a relay's status row built by
 * StatusRig. They cover listing relays, hiding a pending secret, sending remote commands and
 * waiting for the relay's answer, and refusing unknown relays or commands. They also cover busy
 * rows, foreign answers and timeouts. Most tests call the library functions directly and play the
 * relay themselves by calling LogAppStatus. toolProgram and parallelSendsEachGetTheirOwnAnswer
 * instead run the built TQC_ADMIN program as a separate process, pointed at a settings file in a
 * temporary folder. Tests with an engine column run on SQLite and, when the test server is
 * available, on PostgreSQL.
 */
#include "PgTestDatabase.h"
#include "ScriptedPrompt.h"
#include "StatusAdmin.h"
#include "StatusRig.h"
#include "db/ServerTime.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsLoader.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace tqc;

// Lets Engine be a QTest data column value.
Q_DECLARE_METATYPE(tqc::Engine)

namespace {

const QString Running = QStringLiteral("Running");

// Each data row names the engine that OPEN_RELAY builds its rig on.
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
    // Only the keys of the Connections section are written, so the tool's file holds how to reach
    // the target and log in.
    ScriptedPrompt prompt;
    return saveSettingKeys(QDir(folder).filePath(QStringLiteral("TravenorQC.ini")), settings,
                           settingKeysOf(QStringLiteral("Connections")), prompt);
}

struct ToolRun {
    int status = -1;
    QString out;
    QString err;
};

// The folder goes first as --folder, followed by the test's own arguments.
ToolRun runTool(const QString& folder, const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral(TQC_ADMIN),
               QStringList{QStringLiteral("--folder"), folder} + arguments);
    tool.waitForFinished(60000);
    // A crash gives status -1, which none of the expected exit codes match; both outputs are read
    // as UTF-8 after the wait.
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput()),
            QString::fromUtf8(tool.readAllStandardError())};
}

} // namespace

class TestAdmin : public QObject {
    Q_OBJECT
private slots:
    void listShowsEveryRelay_data() { addEngineRows(); }
    // The rig's relay wrote one Startup row; listing it now must show its keys, version, mode and
    // the newest batch 42 from the rig's callback, with a drift and less than 600 seconds of
    // silence.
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
        // SkipEmptyParts drops the trailing newline, so two lines are the WORKSTATION header plus
        // the single relay.
        const QStringList text = formatStatusLines(*lines).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(text.size(), 2);
        QVERIFY(text.at(0).startsWith(QLatin1String("WORKSTATION")));
        QVERIFY(text.at(1).startsWith(QLatin1String("WS1")));
    }

    // A request left for a secret is shown without its value, however it is written.
    void listHidesAPendingSecret_data() {
        // recent is the text left in the row; shown is what the listing must give for it.
        QTest::addColumn<QString>("recent");
        QTest::addColumn<QString>("shown");
        const QString hidden = QStringLiteral("[Connections]{dbTargetPassword}(hidden)");
        QTest::newRow("request") << "[Connections]{dbTargetPassword}(s3cret)" << hidden;
        QTest::newRow("text before it") << "note [Connections]{dbTargetPassword}(s3cret)" << hidden;
        // The key matches regardless of case and blanks, yet the shown text keeps them as written;
        // only the value is replaced.
        QTest::newRow("blanks and case") << "  [connections]{ DBTARGETPASSWORD }(s3cret)"
                                         << "[connections]{ DBTARGETPASSWORD }(hidden)";
        // A request for a key that is not secret keeps its value.
        QTest::newRow("no secret") << "x [Data Collection]{PollRate}(20)"
                                   << "x [Data Collection]{PollRate}(20)";
        QTest::newRow("no request") << "Last Batch ID: 42"
                                    << "Last Batch ID: 42";
    }
    void listHidesAPendingSecret() {
        QFETCH(QString, recent);
        QFETCH(QString, shown);
        StatusRig rig(Engine::Sqlite);
        QVERIFY2(rig.isReady(), qPrintable(rig.target.error()));
        rig.status.LogAppStatus(StatusWrite::Startup, QStringLiteral("Startup"));
        // The request is written straight into the row, as if an administrator had sent it and the
        // relay had not yet answered.
        QVERIFY(rig.leave(QStringLiteral("Write Value (xRem)"), recent));
        const auto lines = listStatusRows(rig.target.db(), QDateTime::currentDateTime());
        QVERIFY(lines && lines->size() == 1);
        QCOMPARE(lines->first().recent, shown);
        // The value must not appear in the formatted table either.
        QVERIFY(!formatStatusLines(*lines).contains(QLatin1String("s3cret")));
    }

    // The relay's status writes stand between the tool's looks at the row.
    void sendWaitsForTheAcknowledgment_data() {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("answer");
        // Each command runs once per engine; the expected outcome is held as an int and compared
        // as one.
        for (const auto& [name, engine] :
             {std::pair{"sqlite", Engine::Sqlite}, std::pair{"postgresql", Engine::Postgres}}) {
            const QString n = QLatin1String(name);
            QTest::newRow(qPrintable(n + " read value"))
                << engine << "Read Value"
                << "[Data Collection]{PollRate}<30>" << int(RemoteAnswer::Outcome::Done) << "45";
            QTest::newRow(qPrintable(n + " write value"))
                << engine << "Write Value"
                << "[Data Collection]{PollRate}(20)" << int(RemoteAnswer::Outcome::Done) << "20";
            QTest::newRow(qPrintable(n + " refused write"))
                << engine << "Write Value"
                << "[Misc Settings]{ShutdownCommand}(/bin/sh)" << int(RemoteAnswer::Outcome::Failed)
                << "Write Value refused: the key can be set on the relay's own machine only: it "
                   "names a program or driver the relay runs";
            QTest::newRow(qPrintable(n + " shutdown app"))
                << engine << "Shutdown App" << QString() << int(RemoteAnswer::Outcome::Done)
                << QString();
            // The rig offers no launcher, so a restart fails with an empty answer.
            QTest::newRow(qPrintable(n + " restart app, no launcher"))
                << engine << "Restart App" << QString() << int(RemoteAnswer::Outcome::Failed)
                << QString();
        }
    }
    void sendWaitsForTheAcknowledgment() {
        QFETCH(QString, command);
        QFETCH(QString, request);
        QFETCH(int, outcome);
        QFETCH(QString, answer);
        OPEN_RELAY(rig);
        QSignalSpy closeRequests(&rig.status, &AppStatus::closeRequested);
        // The row is put into an ordinary Running state before the command is sent.
        QVERIFY(rig.leave(Running, QStringLiteral("Last Batch ID: 7")));
        const std::optional<QString> sent =
            request.isEmpty() ? std::nullopt : std::optional<QString>(request);
        QCOMPARE(sendRemoteCommand(rig.target.db(), rig.key(), command, sent).outcome,
                 SendResult::Outcome::Sent);
        // A sent command shows in strMode with the " (xRem)" suffix until the relay handles it.
        QCOMPARE(rig.row().value("strMode").toString(), command + QStringLiteral(" (xRem)"));

        int statusWrites = 0;
        // The callback runs between looks at the row; one relay write handles the command, so the
        // answer must come on the second of at most 3 looks.
        const RemoteAnswer reply = waitForAnswer(rig.target.db(), rig.key(), command, sent, 3, [&] {
            ++statusWrites;
            rig.status.LogAppStatus(StatusWrite::Periodic, Running);
        });
        QCOMPARE(int(reply.outcome), outcome);
        QCOMPARE(statusWrites, 1);
        QCOMPARE(reply.result, answer);
        // Only Shutdown App makes AppStatus emit closeRequested.
        QCOMPARE(closeRequests.size(), command == QLatin1String("Shutdown App") ? 1 : 0);
    }

    void silentRelayTimesOut() {
        StatusRig rig(Engine::Sqlite);
        QVERIFY2(rig.isReady(), qPrintable(rig.target.error()));
        rig.status.LogAppStatus(StatusWrite::Startup, QStringLiteral("Startup"));
        QCOMPARE(sendRemoteCommand(rig.target.db(), rig.key(), "Sync Local DT").outcome,
                 SendResult::Outcome::Sent);
        // looks starts at 1 for the first look; since the callback runs only between looks, 3
        // looks end at 3 with no answer.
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
        // No row exists for WS9, so the send fails and its message quotes that workstation.
        const SendResult unknownRelay =
            sendRemoteCommand(rig.target.db(), {"WS9", "DEV1"}, "Shutdown App");
        QCOMPARE(unknownRelay.outcome, SendResult::Outcome::Failed);
        QVERIFY(unknownRelay.message.contains(QLatin1String("\"WS9\"")));
        const SendResult unknownCommand =
            sendRemoteCommand(rig.target.db(), rig.key(), "Format Disk");
        QCOMPARE(unknownCommand.outcome, SendResult::Outcome::Failed);
        QVERIFY(unknownCommand.message.startsWith(QLatin1String("unknown command")));
        QCOMPARE(sendRemoteCommand(rig.target.db(), rig.key(), "Read Value").outcome,
                 SendResult::Outcome::Failed); // a read names its key
        // None of the refused sends touched the row.
        QCOMPARE(rig.row().value("strMode").toString(), "Startup");
    }

    // A command still waiting for the relay, or its answer, is never replaced.
    void sendWhileACommandWaitsIsBusy() {
        // A pending Read Value makes a second send Busy, and the busy message names the waiting
        // command; the row keeps the first request.
        StatusRig rig(Engine::Sqlite);
        QVERIFY2(rig.isReady(), qPrintable(rig.target.error()));
        rig.status.LogAppStatus(StatusWrite::Startup, QStringLiteral("Startup"));
        const QString first = QStringLiteral("[Data Collection]{PollRate}<30>");
        QCOMPARE(sendRemoteCommand(rig.target.db(), rig.key(), "Read Value", first).outcome,
                 SendResult::Outcome::Sent);
        const SendResult second =
            sendRemoteCommand(rig.target.db(), rig.key(), "Write Value",
                              QStringLiteral("[Data Collection]{PollRate}(9)"));
        QCOMPARE(second.outcome, SendResult::Outcome::Busy);
        QVERIFY2(second.message.contains(QLatin1String("Read Value (xRem)")),
                 qPrintable(second.message));
        QCOMPARE(rig.row().value("strMode").toString(), "Read Value (xRem)");
        QCOMPARE(rig.row().value("strRecent").toString(), first);
        // Answered: the answer stays for its sender until the relay's next status write.
        rig.status.LogAppStatus(StatusWrite::Periodic, Running);
        // After the relay's write the mode turns to (Proc) and the row holds the answer, which
        // still blocks new sends.
        QCOMPARE(rig.row().value("strMode").toString(), "Read Value (Proc)");
        QCOMPARE(sendRemoteCommand(rig.target.db(), rig.key(), "Sync Local DT").outcome,
                 SendResult::Outcome::Busy);
        // Of unknown age (the relay could not read the server's clock) it counts as fresh.
        QVERIFY(rig.target.db().exec(QStringLiteral("UPDATE xlogAppStatus SET dtServer = ?"),
                                     {ZeroDateTime}));
        QCOMPARE(sendRemoteCommand(rig.target.db(), rig.key(), "Sync Local DT").outcome,
                 SendResult::Outcome::Busy);
        // The relay's next write takes the answer away, so the row accepts a new command.
        rig.status.LogAppStatus(StatusWrite::Periodic, Running);
        QCOMPARE(sendRemoteCommand(rig.target.db(), rig.key(), "Sync Local DT").outcome,
                 SendResult::Outcome::Sent);
    }

    // Another sender's answer in the row is never taken for this one.
    void foreignAnswerIsNotTaken_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("recent");
        // Each row leaves an answer that does not fit the request: another command, another
        // written value, or a (Proc) mode while strRecent still holds the request itself.
        QTest::newRow("other command") << "Read Value"
                                       << "[Data Collection]{PollRate}<30>"
                                       << "Write Value (Proc)"
                                       << "30";
        QTest::newRow("other value") << "Write Value"
                                     << "[Data Collection]{PollRate}(12)"
                                     << "Write Value (Proc)"
                                     << "13";
        QTest::newRow("request still there") << "Read Value"
                                             << "[Data Collection]{PollRate}<30>"
                                             << "Read Value (Proc)"
                                             << "[Data Collection]{PollRate}<30>";
    }
    void foreignAnswerIsNotTaken() {
        QFETCH(QString, command);
        QFETCH(QString, request);
        QFETCH(QString, mode);
        QFETCH(QString, recent);
        StatusRig rig(Engine::Sqlite);
        QVERIFY2(rig.isReady(), qPrintable(rig.target.error()));
        rig.status.LogAppStatus(StatusWrite::Startup, QStringLiteral("Startup"));
        QVERIFY(rig.leave(mode, recent));
        const RemoteAnswer reply =
            waitForAnswer(rig.target.db(), rig.key(), command, request, 2, [] {});
        QCOMPARE(reply.outcome, RemoteAnswer::Outcome::TimedOut);
    }

    void listMarksASilentRelay() {
        StatusRig rig(Engine::Sqlite);
        QVERIFY2(rig.isReady(), qPrintable(rig.target.error()));
        rig.status.LogAppStatus(StatusWrite::Startup, QStringLiteral("Startup"));
        // The mode holds an escape character; the listing must print it escaped as \x1B rather
        // than raw.
        QVERIFY(rig.leave(QStringLiteral("Running\x1b[2J"), {}));
        const QDateTime written = dateTimeFromDb(rig.row().value("dtServer"));
        // Exactly SilentAfterSeconds after the row's server time the relay still counts as
        // reporting; one second later it is listed as NOT REPORTING, with its last mode.
        for (const auto& [after, shown] :
             {std::pair{SilentAfterSeconds, "Running\\x1B[2J"},
              std::pair{SilentAfterSeconds + 1, "NOT REPORTING (last: Running\\x1B[2J)"}}) {
            const std::optional<QList<StatusLine>> lines =
                listStatusRows(rig.target.db(), written.addSecs(after));
            QVERIFY(lines && lines->size() == 1);
            const QString table = formatStatusLines(*lines);
            QVERIFY2(table.contains(QLatin1String(shown)), qPrintable(table));
        }
    }

    // Administrators at once against a relay that writes its row every 2.5 seconds: each send
    // ends with its own answer (0) or busy (4), and a busy one sent again gets its own.
    void parallelSendsEachGetTheirOwnAnswer_data() { addEngineRows(); }
    void parallelSendsEachGetTheirOwnAnswer() {
        OPEN_RELAY(rig);
        // The tool runs in another process, so it reaches the rig's target through a settings file
        // written from that target.
        QTemporaryDir folder;
        Settings settings;
        rig.target.useAsTarget(settings);
        QVERIFY(writeToolSettings(folder.path(), settings));
        QTimer relay;
        // The timer plays the relay every 2.5 seconds whenever the event loop runs, inside
        // QTRY_VERIFY_WITH_TIMEOUT and qWait.
        connect(&relay, &QTimer::timeout, this,
                [&rig] { rig.status.LogAppStatus(StatusWrite::Periodic, Running); });
        relay.start(2500);

        // Keys the file does not hold: each answers with its own default.
        QStringList waiting{"K1", "K2", "K3", "K4"};
        // Up to 12 rounds; each round starts one tool for every key still waiting, all at once, so
        // their sends race for the one row.
        for (int round = 0; round < 12 && !waiting.isEmpty(); ++round) {
            // A round that found the row busy waits for the relay's next write, as its message
            // tells an administrator to.
            if (round > 0)
                QTest::qWait(1000);
            // unique_ptr keeps each QProcess at a fixed address while the vector grows.
            std::vector<std::unique_ptr<QProcess>> tools;
            for (const QString& key : waiting) {
                tools.push_back(std::make_unique<QProcess>());
                // Section Extra holds none of the keys, so each answer is the sender's own default
                // and can be matched to the tool that sent it.
                tools.back()->start(QStringLiteral(TQC_ADMIN),
                                    {"--folder", folder.path(), "send", "WS1", "DEV1", "Read Value",
                                     "--section", "Extra", "--key", key, "--default",
                                     "answer-" + key, "--timeout", "20"});
            }
            // Waits up to 60 seconds for every tool to end; each tool gives up on its own answer
            // after 20.
            QTRY_VERIFY_WITH_TIMEOUT(
                std::all_of(tools.begin(), tools.end(),
                            [](const auto& tool) { return tool->state() == QProcess::NotRunning; }),
                60000);
            // A copy of this round's keys: removing from waiting would shift the indexes that pair
            // tools with keys.
            const QStringList sent = waiting;
            for (std::size_t i = 0; i < tools.size(); ++i) {
                const QString out = QString::fromUtf8(tools[i]->readAllStandardOutput());
                const QString err = QString::fromUtf8(tools[i]->readAllStandardError());
                const int status = tools[i]->exitCode();
                // 0 means answered and 4 means busy; any other code fails the test with the tool's
                // error output.
                QVERIFY2(status == 0 || status == 4, qPrintable(err));
                if (status == 0) {
                    // The second output line holds the value, which must be this tool's own
                    // default.
                    QCOMPARE(out.split(u'\n').value(1), "answer-" + sent.at(qsizetype(i)));
                    waiting.removeOne(sent.at(qsizetype(i)));
                }
            }
        }
        // Any key still listed never got its answer within 12 rounds.
        QVERIFY2(waiting.isEmpty(), qPrintable(waiting.join(u' ')));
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

        // Exit codes checked below: 0 listed, 3 no answer, 4 busy, 2 unknown command, 1 unknown
        // relay or no connection.
        ToolRun run = runTool(folder.path(), {"list"});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains(QLatin1String("WS1")), qPrintable(run.out));

        // With --timeout 0 and no relay writing, the tool stops waiting at once; the request stays
        // in strRecent, so the row remains pending.
        run = runTool(folder.path(),
                      {"send", "WS1", "DEV1", "Read Value", "--section", "Data Collection", "--key",
                       "PollRate", "--default", "30", "--timeout", "0"});
        QCOMPARE(run.status, 3);
        QVERIFY2(run.err.contains(QLatin1String("no answer")), qPrintable(run.err));
        QCOMPARE(rig.row().value("strRecent").toString(), "[Data Collection]{PollRate}<30>");

        run = runTool(folder.path(), {"send", "WS1", "DEV1", "Shutdown App"});
        QCOMPARE(run.status, 4); // the read above still waits
        QVERIFY2(run.err.contains(QLatin1String("busy")), qPrintable(run.err));

        run = runTool(folder.path(), {"send", "WS1", "DEV1", "Format Disk"});
        // An unknown command exits with 2.
        QCOMPARE(run.status, 2);

        run = runTool(folder.path(), {"send", "WS9", "DEV1", "Shutdown App"});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QLatin1String("no relay reports")), qPrintable(run.err));

        settings.connections.dbConnOption = 1; // a server where nothing listens
        settings.connections.dbServerKind = QStringLiteral("POSTGRESQL");
        settings.connections.dbServer = QStringLiteral("127.0.0.1:1");
        // Rewriting the file points the tool at a PostgreSQL server on port 1, so the listing must
        // fail to connect and exit with 1.
        QVERIFY(writeToolSettings(folder.path(), settings));
        run = runTool(folder.path(), {"list"});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QLatin1String("cannot connect")), qPrintable(run.err));
    }
};

// Runs the tests without a GUI application; the moc include is needed because TestAdmin is a
// Q_OBJECT defined in this .cpp.
QTEST_GUILESS_MAIN(TestAdmin)
#include "tst_admin.moc"
