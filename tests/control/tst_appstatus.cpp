/*
 * Tests the application status row against SQLite and, when a server is reachable, PostgreSQL. The
 * first write creates the row, later writes update it, and a remote command left in strMode is
 * acknowledged, carried out once and replaced. Most tests open a StatusRig and write a Startup
 * status so the row exists. They then plant a command with leave, write a Periodic status, and
 * check the row, the command runner, the clock setter, closeRequested emissions and the message
 * log. Read Value and Write Value are checked against the rig's settings file. Clock sync is
 * checked for drift, UTC offset, plausible server dates and an unreadable server.
 */
#include "PgTestDatabase.h"
#include "StatusRig.h"
#include "db/ServerTime.h"
#include "db/StatusRow.h"
#include "settings/IniFile.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tqc;

namespace {

// The ordinary mode that periodic writes send. Rows whose command is not carried out expect this
// text written back in place of the command.
const QString Running = QStringLiteral("Running");

// A column missing from the record gives an invalid QVariant and so an empty string, which the
// following QCOMPARE reports as a mismatch.
QString text(const QSqlRecord& row, const char* column) {
    return row.value(QLatin1String(column)).toString();
}

void addEngineColumn() {
    QTest::addColumn<Engine>("engine");
}

// The engines each data function loops over. Their names start every row label, so rows read as
// "sqlite ..." or "postgresql ...".
QList<std::pair<const char*, Engine>> engines() {
    return {{"sqlite", Engine::Sqlite}, {"postgresql", Engine::Postgres}};
}

// One row per engine and no other column, for tests that only need the rig opened on each engine.
void addEngineRows() {
    addEngineColumn();
    for (const auto& [name, engine] : engines())
        QTest::newRow(name) << engine;
}

// Opens the row's rig; QVERIFY/QSKIP leave the calling test.
#define OPEN_RIG(rig, ...)                                                                         \
    QFETCH(Engine, engine);                                                                        \
    if (engine == Engine::Postgres)                                                                \
        TQC_REQUIRE_PG();                                                                          \
    StatusRig rig(engine __VA_OPT__(, ) __VA_ARGS__);                                              \
    QVERIFY2(rig.isReady(), qPrintable(rig.target.error()))

} // namespace

// Lets Engine travel through QTest data columns and QFETCH, which carry their values as QVariant.
Q_DECLARE_METATYPE(tqc::Engine)

class TestAppStatus : public QObject {
    Q_OBJECT
private slots:
    void firstWriteCreatesTheRow_data() { addEngineRows(); }
    void firstWriteCreatesTheRow() {
        OPEN_RIG(rig);
        rig.leave(QStringLiteral("Shutdown App (xRem)")); // no row yet: nothing to take up
        // The Startup write creates the row. The checks below tie each column to the rig's
        // context, clock and batch values. strLSF stays empty here, unlike the drift test, which
        // switches SyncLocalDT on and expects SET.
        rig.status.LogAppStatus(StatusWrite::Startup, QStringLiteral("Startup"));
        const QSqlRecord row = rig.row();
        QCOMPARE(text(row, "strWorkstation"), "WS1");
        QCOMPARE(text(row, "strSoftwareCode"), "DEV1");
        QCOMPARE(text(row, "strVersion"), statusVersionText());
        QCOMPARE(text(row, "strMode"), "Startup");
        QCOMPARE(row.value("intType").toInt(), 1);
        QCOMPARE(text(row, "strRecent"), "Last Batch ID: 42");
        QCOMPARE(row.value("intSpd").toInt(), 3);
        QCOMPARE(row.value("kcBatchID").toInt(), 42);
        QCOMPARE(text(row, "strLSF"), "");
        QCOMPARE(dateTimeFromDb(row.value("dtStartup")), rig.context.StartDate);
        QCOMPARE(dateTimeFromDb(row.value("dtLocal")), rig.clock.now());
        // Only validity is checked for dtServer, since it comes from the database rather than the
        // manual clock.
        QVERIFY(dateTimeFromDb(row.value("dtServer")).isValid());
        QCOMPARE(rig.status.PendingCommand(), 0);

        // A Shutdown write with an empty mode still updates the row: strRecent becomes the
        // shutdown note and the batch id drops to 0.
        rig.status.LogAppStatus(StatusWrite::Shutdown, QString());
        QCOMPARE(text(rig.row(), "strRecent"), "Application Shutdown");
        QCOMPARE(rig.row().value("kcBatchID").toInt(), 0);
        // Creating it again, as a second relay starting at the same moment does, adds nothing.
        QVERIFY(createStatusRow(rig.target.db(), rig.key()));
        // One row after the second create shows that creating for the same key is idempotent.
        QCOMPARE(rig.rowCount(), 1);
    }

    void modeIsCutTo50AndTrimmed_data() { addEngineRows(); }
    void modeIsCutTo50AndTrimmed() {
        OPEN_RIG(rig);
        // 60 characters: two blanks, 47 m and 11 x.
        const QString mode = QStringLiteral("  ") + QString(47, u'm') + QString(11, u'x');
        rig.status.LogAppStatus(StatusWrite::Periodic, mode);
        // Cutting to 50 first leaves two blanks, 47 m and one x, and trimming then gives 48
        // characters. Trimming first would have kept three x, so this pins the order.
        QCOMPARE(text(rig.row(), "strMode"), QString(47, u'm') + u'x');
    }

    void emptyDeviceCodeWritesNothing_data() { addEngineRows(); }
    void emptyDeviceCodeWritesNothing() {
        OPEN_RIG(rig);
        // With the device code cleared, even the Startup write, which otherwise creates the row,
        // leaves the table empty.
        rig.context.settings.mapping.DeviceCode.clear();
        rig.status.LogAppStatus(StatusWrite::Startup, QStringLiteral("Startup"));
        QCOMPARE(rig.rowCount(), 0);
    }

    // Each command is acknowledged in the write that finds it, carried out once, and replaced by
    // the ordinary mode on the next write.
    void commandIsAcknowledgedCarriedOutAndReplaced_data() {
        // The "other text" rows send the Shutdown App command in lower case and expect Running
        // back, so a command is only recognised with its exact case. "Logout Admin" is
        // acknowledged the same way, with nothing started, closed or set.
        addEngineColumn();
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("launcherPresent");
        QTest::addColumn<QStringList>("started"); // program and arguments, if any
        QTest::addColumn<int>("closes");
        QTest::addColumn<int>("clockSets");
        for (const auto& [name, engine] : engines()) {
            // Names a row "engine command", e.g. "sqlite Restart App", and returns it so the
            // columns can be streamed in. Restart App needs the launcher file: without it the mode
            // reads (Error) and nothing starts or closes.
            const auto row = [&](const char* command) {
                return &QTest::newRow(qPrintable(
                    QStringLiteral("%1 %2").arg(QLatin1String(name), QLatin1String(command))));
            };
            *row("Shutdown PC") << engine << "Shutdown PC (xRem)"
                                << "Shutdown PC (Proc)" << false
                                << QStringList{"systemctl", "poweroff"} << 0 << 0;
            *row("Restart PC") << engine << "Restart PC (xRem)"
                               << "Restart PC (Proc)" << false << QStringList{"systemctl", "reboot"}
                               << 0 << 0;
            *row("Shutdown App") << engine << "Shutdown App (xRem)"
                                 << "Shutdown App (Proc)" << false << QStringList() << 1 << 0;
            *row("Restart App") << engine << "Restart App (xRem)"
                                << "Restart App (Proc)" << true
                                << QStringList{"deferlaunch", "4711"} << 1 << 0;
            *row("Restart App, no launcher")
                << engine << "Restart App (xRem)"
                << "Restart App (Error)" << false << QStringList() << 0 << 0;
            *row("Logout Admin") << engine << "Logout Admin (xRem)" << Running << false
                                 << QStringList() << 0 << 0;
            *row("Sync Local DT") << engine << "Sync Local DT (xRem)"
                                  << "Sync Local DT (Proc)" << false << QStringList() << 0 << 1;
            *row("other text") << engine << "shutdown app (xRem)" << Running << false
                               << QStringList() << 0 << 0;
        }
    }
    // Does not use OPEN_RIG, because a second AppStatus with a real restart plan is built here
    // alongside the rig.
    void commandIsAcknowledgedCarriedOutAndReplaced() {
        QFETCH(Engine, engine);
        QFETCH(QString, received);
        QFETCH(QString, written);
        QFETCH(bool, launcherPresent);
        QFETCH(QStringList, started);
        QFETCH(int, closes);
        QFETCH(int, clockSets);
        if (engine == Engine::Postgres)
            TQC_REQUIRE_PG();
        StatusRig rig(engine);
        QVERIFY2(rig.isReady(), qPrintable(rig.target.error()));
        // The launcher lies in the rig's folder, so each row decides whether it exists by writing
        // the file or not.
        const QString launcher = QDir(rig.folder.path()).filePath(QStringLiteral("deferlaunch"));
        if (launcherPresent) {
            QFile file(launcher);
            // The write must succeed; an empty file or a failed open stops the row here.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("#!\n") > 0);
        }
        // The status object was built with an empty plan; a real one names the launcher.
        AppStatus status(rig.context, rig.target.db(), rig.runner, rig.clockSetter,
                         {[] { return 42; }, [] { return qint16(3); }},
                         {RestartPlan::Way::DeferLaunch, launcher, {QStringLiteral("4711")}});
        // Counts closeRequested emissions. Shutdown App and Restart App with a launcher expect
        // one; the other rows expect none.
        QSignalSpy closeRequests(&status, &AppStatus::closeRequested);
        // Startup comes first so the row exists for leave to put the command into.
        status.LogAppStatus(StatusWrite::Startup, QStringLiteral("Startup"));
        // leave plants the command together with a second text, which Read Value and Write Value
        // use as their request.
        QVERIFY(rig.leave(received, QStringLiteral("Last Batch ID: 7")));

        // The write that finds the command answers it in strMode. (xRem) becomes (Proc) when the
        // command is carried out and (Error) when it cannot be, and text that is no command is
        // overwritten by Running.
        status.LogAppStatus(StatusWrite::Periodic, Running);
        QCOMPARE(text(rig.row(), "strMode"), written);
        // The data row names the launcher only by its file name. The full path exists only once
        // the rig's folder does, so it is swapped in before comparing.
        if (!started.isEmpty() && started.first() == QLatin1String("deferlaunch"))
            started.first() = launcher;
        // rig.runner records each program and argument list it is asked to start, so the list
        // holds one entry or none.
        QCOMPARE(rig.runner.started,
                 started.isEmpty() ? QList<QStringList>() : QList<QStringList>{started});
        QCOMPARE(closeRequests.size(), closes);
        QCOMPARE(rig.clockSetter.set.size(), clockSets);
        // PendingCommand is expected to turn positive exactly for the commands that end the
        // program or the machine: both closing rows, Shutdown PC and Restart PC.
        const bool endsProgram = closes > 0 || received.startsWith(QLatin1String("Shutdown PC")) ||
                                 received.startsWith(QLatin1String("Restart PC"));
        QCOMPARE(status.PendingCommand() > 0, endsProgram);

        // The next write finds no command. The mode and strRecent return to normal, no second
        // start or close happens, and PendingCommand is back to 0.
        status.LogAppStatus(StatusWrite::Periodic, Running);
        QCOMPARE(text(rig.row(), "strMode"), Running);
        QCOMPARE(text(rig.row(), "strRecent"), "Last Batch ID: 42");
        QCOMPARE(rig.runner.started.size(), started.isEmpty() ? 0 : 1);
        QCOMPARE(closeRequests.size(), closes);
        QCOMPARE(status.PendingCommand(), 0);
    }

    // The shut-down command is a configured program with arguments, started without a shell:
    // the file name below would be a second command to a shell.
    void systemCommandRunsWithoutAShell() {
        // A real process runner replaces the rig's recorder, so the configured command actually
        // runs.
        ProcessCommandRunner realRunner;
        StatusRig rig(Engine::Sqlite, &realRunner);
        QVERIFY2(rig.isReady(), qPrintable(rig.target.error()));
        // The file name contains "; touch x". Read by a shell, the line would also create a file
        // named x.
        const QString marker = QDir(rig.folder.path()).filePath(QStringLiteral("down; touch x"));
        // The quotes keep the whole name as a single argument when the command line is split into
        // program and arguments.
        rig.context.settings.misc.ShutdownCommand =
            QStringLiteral("/usr/bin/touch \"%1\"").arg(marker);
        rig.status.LogAppStatus(StatusWrite::Startup, QStringLiteral("Startup"));
        QVERIFY(rig.leave(QStringLiteral("Shutdown PC (xRem)")));
        rig.status.LogAppStatus(StatusWrite::Periodic, Running);
        // Polls for the marker, since the started process may finish after LogAppStatus returns.
        QTRY_VERIFY(QFileInfo::exists(marker));
        // No x in the folder shows the semicolon stayed part of the file name.
        QVERIFY(!QFileInfo::exists(QDir(rig.folder.path()).filePath(QStringLiteral("x"))));
        QCOMPARE(text(rig.row(), "strMode"), "Shutdown PC (Proc)");
    }

    void failedSystemCommandShowsAnError() {
        StatusRig rig(Engine::Sqlite);
        QVERIFY2(rig.isReady(), qPrintable(rig.target.error()));
        // The runner refuses every start, so Restart PC fails. The mode reads (Error), and
        // PendingCommand stays 0 because nothing ends.
        rig.runner.refuse = true;
        rig.status.LogAppStatus(StatusWrite::Startup, QStringLiteral("Startup"));
        QVERIFY(rig.leave(QStringLiteral("Restart PC (xRem)")));
        rig.status.LogAppStatus(StatusWrite::Periodic, Running);
        QCOMPARE(text(rig.row(), "strMode"), "Restart PC (Error)");
        QCOMPARE(rig.status.PendingCommand(), 0);
    }

    void readValue_data() {
        addEngineColumn();
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("answer");
        for (const auto& [name, engine] : engines()) {
            // The request is [section]{key}<default>. A present key gives the file's value, 45,
            // and an absent one gives the default, 30. Without <default> a present key still
            // reads. Without section brackets the key is not found, so the default comes back. A
            // password key gets the refusal text.
            const QString n = QLatin1String(name);
            QTest::newRow(qPrintable(n + " present")) << engine << "[Data Collection]{PollRate}<30>"
                                                      << "45";
            QTest::newRow(qPrintable(n + " absent")) << engine << "[Data Collection]{MaxAge}<30>"
                                                     << "30";
            QTest::newRow(qPrintable(n + " secret"))
                << engine << "[connections]{DBTARGETPASSWORD}<x>" << AppStatus::secretRefusal();
            QTest::newRow(qPrintable(n + " no default brackets"))
                << engine << "[Data Collection]{PollRate}"
                << "45";
            QTest::newRow(qPrintable(n + " no section brackets"))
                << engine << "Data Collection{PollRate}<30>"
                << "30";
        }
    }
    void readValue() {
        QFETCH(QString, request);
        QFETCH(QString, answer);
        OPEN_RIG(rig);
        rig.status.LogAppStatus(StatusWrite::Startup, QStringLiteral("Startup"));
        // The request rides in leave's second text. The answer lands in strRecent for one write
        // only.
        QVERIFY(rig.leave(QStringLiteral("Read Value (xRem)"), request));
        rig.status.LogAppStatus(StatusWrite::Periodic, Running);
        QCOMPARE(text(rig.row(), "strMode"), "Read Value (Proc)");
        QCOMPARE(text(rig.row(), "strRecent"), answer);
        // The following write puts the batch line back, so the answer is not repeated.
        rig.status.LogAppStatus(StatusWrite::Periodic, Running);
        QCOMPARE(text(rig.row(), "strRecent"), "Last Batch ID: 42");
    }

    // Hostile and ordinary Write Value requests against the rig's settings file. A written value
    // gives exactly the file expected; a refused one leaves every byte as it was, says
    // "Write Value (Error)" and why, and never quotes the value.
    void writeValue_data() {
        addEngineColumn();
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("result");  // the answer in strRecent
        QTest::addColumn<QByteArray>("file"); // afterwards; empty: as it was
        // The settings file the rig starts from. Refused rows expect it back byte for byte, which
        // an empty file column marks.
        const QByteArray before = StatusRigSettings;
        const QString refused = AppStatus::writeRefusedPrefix();
        // Every refusal is the shared prefix plus a reason. localOnly groups keys that can only be
        // changed on the relay's own machine, split by what they control.
        const QString localOnly = refused + "the key can be set on the relay's own machine only: ";
        const QString where = localOnly + "it says where data, files, servers or logins go";
        const QString program = localOnly + "it names a program or driver the relay runs";
        const QString secret = localOnly + "it is a password or access code";
        const QString machine = localOnly + "it says how this machine runs the relay";
        const QString identity =
            localOnly + "it is the device identity of the relay's batches and status row";
        const QString badKey = refused + "the key is no setting name";
        const QString badSection = refused + "the section is no setting name";
        // The longest value accepted. One character more is refused, with a message naming 254.
        const QString longValue(MaxSettingValueLength, u'a');
        // A new key goes into a new section appended after a blank line. For example, added("Data
        // Mapping", "3AvgH=12.5") gives before + "\n[Data Mapping]\n3AvgH=12.5\n". An existing key
        // is replaced in place, as PollRate=45 becomes PollRate=12.
        const auto added = [&before](const char* section, const QString& line) -> QByteArray {
            return before + "\n[" + section + "]\n" + line.toUtf8() + "\n";
        };
        for (const auto& [name, engine] : engines()) {
            // Section and key names are matched without regard to case ("[misc
            // settings]{RESTARTCOMMAND}" is still refused), and a new section is written in the
            // case it was sent ("data mapping").
            const auto row = [&](const char* label) {
                return &QTest::newRow(
                    qPrintable(QLatin1String(name) + u' ' + QLatin1String(label)));
            };
            // Tuning: written.
            *row("written") << engine << "[Data Collection]{PollRate}(12)"
                            << "12" << QByteArray(before).replace("PollRate=45", "PollRate=12");
            *row("longest value") << engine << "[Batch Settings]{Product}(" + longValue + ")"
                                  << longValue << added("Batch Settings", "Product=" + longValue);
            *row("data tag") << engine << "[Batch Settings]{Machine}(MK-02)"
                             << "MK-02" << added("Batch Settings", "Machine=MK-02");
            *row("mapping limit") << engine << "[Data Mapping]{3AvgH}(12.5)"
                                  << "12.5" << added("Data Mapping", "3AvgH=12.5");
            *row("source field") << engine << "[data mapping]{machinefield}(Line)"
                                 << "Line" << added("data mapping", "machinefield=Line");
            *row("validation mode") << engine << "[Data Mapping]{ValidationMode}(2)"
                                    << "2" << added("Data Mapping", "ValidationMode=2");
            *row("debug switch") << engine << "[Misc Settings]{DebugWindow}(-1)"
                                 << "-1" << added("Misc Settings", "DebugWindow=-1");
            // Where data, files, programs, servers or secrets go, and who the relay is: refused.
            *row("shutdown command")
                << engine << "[Misc Settings]{ShutdownCommand}(/usr/bin/touch /tmp/x)" << program
                << QByteArray();
            *row("restart command, other case")
                << engine << "[misc settings]{RESTARTCOMMAND}(/bin/sh)" << program << QByteArray();
            *row("odbc driver file")
                << engine << "[Connections]{dbOdbcDriver}(/tmp/x.so)" << program << QByteArray();
            *row("encryption lowered")
                << engine << "[Connections]{dbEncrypt}(0)" << where << QByteArray();
            *row("planted CA file")
                << engine << "[Connections]{dbCaFile}(/data/ca.pem)" << where << QByteArray();
            *row("another server")
                << engine << "[Connections]{dbServer}(evil.example:1433)" << where << QByteArray();
            *row("server kind of connection")
                << engine << "[Connections]{dbConnOption}(1)" << where << QByteArray();
            *row("clean copy switched on")
                << engine << "[Connections]{dbClean}(-1)" << where << QByteArray();
            *row("clean copy path")
                << engine << "[Connections]{dbCleanSource}(/etc/passwd)" << where << QByteArray();
            *row("source file") << engine << "[Connections]{dbSourceFile}(/tmp/other.db)" << where
                                << QByteArray();
            *row("login") << engine << "[Connections]{dbTargetUserID}(sa)" << where << QByteArray();
            *row("time-out") << engine << "[Connections]{dbLoginTimeout}(1)" << where
                             << QByteArray();
            *row("loader switched on")
                << engine << "[Data File Loading]{Enabled}(-1)" << where << QByteArray();
            *row("loader folder") << engine << "[Data File Loading]{ActiveFolder}(/home/user)"
                                  << where << QByteArray();
            *row("source type") << engine << "[Data Mapping]{dbSourceType}(KC)" << where
                                << QByteArray();
            *row("secret rotated")
                << engine << "[Connections]{dbTargetPassword}(n3wSecret)" << secret << QByteArray();
            *row("closing code") << engine << "[Misc Settings]{PassCode}(1234)" << secret
                                 << QByteArray();
            *row("device code emptied")
                << engine << "[Data Mapping]{DeviceCode}()" << identity << QByteArray();
            *row("device code changed")
                << engine << "[Data Mapping]{DeviceCode}(DEV2)" << identity << QByteArray();
            *row("start delay") << engine << "[Misc Settings]{DelayPoll}(30000)" << machine
                                << QByteArray();
            *row("second instance")
                << engine << "[Misc Settings]{xAllowMI}(-1)" << machine << QByteArray();
            *row("station section")
                << engine << "[QTM Station 4]{Device}(QTM4)"
                << refused + "the section is none of the relay's own (station sections are kept "
                             "on the relay's machine)"
                << QByteArray();
            *row("unknown key of a known section")
                << engine << "[Data Collection]{PollRateX}(12)"
                << refused + "the key is no setting of the relay" << QByteArray();
            // Names and values that would not read back as sent: refused.
            *row("key opening a section")
                << engine << "[Connections]{[Data Mapping]x}(1)" << badKey << QByteArray();
            *row("']' in key") << engine << "[Connections]{a]b}(1)" << badKey << QByteArray();
            *row("'=' in key") << engine << "[Data Collection]{PollRate=1}(12)" << badKey
                               << QByteArray();
            *row("control character in key")
                << engine << "[Connections]{a\x01z}(1)" << badKey << QByteArray();
            *row("comment key") << engine << "[Connections]{;x}(1)" << badKey << QByteArray();
            *row("no key") << engine << "[Data Collection](12)" << badKey << QByteArray();
            *row("blanks around key")
                << engine << "[Data Collection]{ PollRate }(12)" << badKey << QByteArray();
            *row("comment section") << engine << "[#Conn]{x}(1)" << badSection << QByteArray();
            *row("blanks around section")
                << engine << "[Data Collection ]{PollRate}(12)" << badSection << QByteArray();
            *row("line break in value")
                << engine << "[Data Collection]{PollRate}(12\r\nPassCode=1)"
                << refused + "the value holds a control character" << QByteArray();
            *row("value too long")
                << engine << "[Notes]{Text}(" + longValue + "a)"
                << refused + "the value is longer than 254 characters" << QByteArray();
            *row("100 KB value") << engine << "[Notes]{Text}(" + QString(100000, u'b') + ")"
                                 << refused + "the value is longer than 254 characters"
                                 << QByteArray();
            *row("blanks around value")
                << engine << "[Data Collection]{PollRate}( 12)"
                << refused + "the value has blanks around it, which reading drops" << QByteArray();
            // Invalid UTF-8 in the row reads as U+FFFD.
            *row("invalid UTF-8 in value")
                << engine << QStringLiteral("[Batch Settings]{Product}(Blend\uFFFD)")
                << refused + "the value is no valid text (invalid UTF-8 or a lone surrogate)"
                << QByteArray();
            *row("out of 16 bits") << engine << "[Data Collection]{PollRate}(99999999)"
                                   << refused + "the value is out of range" << QByteArray();
            *row("not a number") << engine << "[Data Collection]{PollRate}(soon)"
                                 << refused + "the value is no number" << QByteArray();
            *row("refused at start") << engine << "[Data Collection]{PollRate}(-1)"
                                     << refused + "the relay would not start with it: [Data "
                                                  "Collection] PollRate=-1: must be at least 0"
                                     << QByteArray();
            *row("no sample per scan") << engine << "[Data Collection]{ScanSamples}(0)"
                                       << refused + "the relay would not start with it: [Data "
                                                    "Collection] ScanSamples=0: must be at least 1"
                                       << QByteArray();
        }
    }
    void writeValue() {
        QFETCH(QString, request);
        QFETCH(QString, result);
        QFETCH(QByteArray, file);
        OPEN_RIG(rig);
        // The message log is switched on so the refusal entry can be counted.
        rig.context.logs.setEnabled(true);
        rig.status.LogAppStatus(StatusWrite::Startup, QStringLiteral("Startup"));
        // The request rides in leave's second text; the periodic write below carries it out.
        QVERIFY(rig.leave(QStringLiteral("Write Value (xRem)"), request));
        rig.status.LogAppStatus(StatusWrite::Periodic, Running);

        QCOMPARE(text(rig.row(), "strRecent"), result);
        // An empty expected file marks a refused row in the data.
        const bool refused = file.isEmpty();
        QCOMPARE(text(rig.row(), "strMode"),
                 refused ? "Write Value (Error)" : "Write Value (Proc)");
        QFile ini(rig.context.iniPath());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // A refusal must leave the file exactly as the rig wrote it; a success must give exactly
        // the expected file.
        QCOMPARE(ini.readAll(), refused ? QByteArray(StatusRigSettings) : file);
        // A refusal is kept in the message log too.
        QCOMPARE(rig.context.logs.messageLog().size(), refused ? 1 : 0);
    }

    // A password sent from afar is refused, and never comes out: not in the row, not in the
    // message log.
    void secretWriteIsNeverEchoed() {
        StatusRig rig(Engine::Sqlite);
        QVERIFY2(rig.isReady(), qPrintable(rig.target.error()));
        rig.context.logs.setEnabled(true);
        rig.status.LogAppStatus(StatusWrite::Startup, QStringLiteral("Startup"));
        QVERIFY(rig.leave(QStringLiteral("Write Value (xRem)"),
                          QStringLiteral("[Connections]{dbTargetPassword}(Rotated-2027)")));
        rig.status.LogAppStatus(StatusWrite::Periodic, Running);
        // The stored password is unchanged; the sent value never reaches the file.
        QCOMPARE(readIniValue(rig.context.iniPath(), "Connections", "dbTargetPassword", ""),
                 "lanterns47");
        QCOMPARE(text(rig.row(), "strMode"), "Write Value (Error)");
        // A Read Value for the same key then meets the secret refusal instead of the stored value.
        QVERIFY(rig.leave(QStringLiteral("Read Value (xRem)"),
                          QStringLiteral("[Connections]{dbTargetPassword}<x>")));
        rig.status.LogAppStatus(StatusWrite::Periodic, Running);
        // Two writes: the first answers the read, the second replaces the answer. The checks then
        // search the row and every logged message for any part of the sent value.
        rig.status.LogAppStatus(StatusWrite::Periodic, Running);
        QVERIFY(!text(rig.row(), "strRecent").contains(QLatin1String("Rotated")));
        QVERIFY(!text(rig.row(), "strMode").contains(QLatin1String("Rotated")));
        for (const MessageRow& message : rig.context.logs.messageLog().rows())
            QVERIFY(
                !QString(message.source + message.description).contains(QLatin1String("Rotated")));
    }

    // SyncLocalDT on, tolerance 5 seconds, the local clock an hour behind the server.
    void driftAboveToleranceSyncsOnceButNotAtStartup_data() { addEngineRows(); }
    void driftAboveToleranceSyncsOnceButNotAtStartup() {
        OPEN_RIG(rig);
        rig.context.settings.misc.SyncLocalDT = true;
        rig.context.system.SyncTolerance = 5;
        // An hour behind real time, which the database reports as server time.
        const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
        rig.clock.setNow(hourAgo.addMSecs(-hourAgo.time().msec())); // the row keeps seconds
        rig.clockSetter.refuse = true; // the refusal is logged and dtLocal still stamped
        rig.context.logs.setEnabled(true);

        rig.status.LogAppStatus(StatusWrite::Startup, QStringLiteral("Startup"));
        // Startup notes SET in strLSF yet sets no clock; only a later periodic write tries.
        QCOMPARE(text(rig.row(), "strLSF"), "SET");
        QCOMPARE(rig.clockSetter.set.size(), 0);

        // 30 seconds on, the periodic write finds the drift above the 5-second tolerance and tries
        // to set the clock once.
        rig.clock.advance(30000);
        rig.status.LogAppStatus(StatusWrite::Periodic, Running);
        QCOMPARE(rig.clockSetter.set.size(), 1);
        QVERIFY(!rig.context.logs.messageLog().rows().isEmpty());
        const MessageRow& refusal = rig.context.logs.messageLog().rows().last();
        // The refused set is logged under form Module, procedure SyncLocalDT.
        QCOMPARE(refusal.form + "/" + refusal.procedure, QString("Module/SyncLocalDT"));
        // The time tried is near real time, so it came from the server and not from the manual
        // clock an hour back.
        QVERIFY(qAbs(rig.clockSetter.set.first().secsTo(QDateTime::currentDateTime())) < 3600);
        // dtLocal still takes the manual clock even though setting the clock failed.
        QCOMPARE(dateTimeFromDb(rig.row().value("dtLocal")), rig.clock.now());

        rig.context.system.SyncTolerance = 0; // never due
        rig.status.LogAppStatus(StatusWrite::Periodic, Running);
        QCOMPARE(rig.clockSetter.set.size(), 1);
    }

    // The server's time is applied only while its clock keeps this computer's offset from UTC.
    void syncOnlyAtTheSameUtcOffset_data() {
        addEngineColumn();
        QTest::addColumn<int>("shiftMinutes"); // the server's offset less this computer's
        QTest::addColumn<bool>("applied");
        QTest::newRow("sqlite, its own clock") << Engine::Sqlite << 0 << true;
        QTest::newRow("postgresql, same offset") << Engine::Postgres << 0 << true;
        QTest::newRow("postgresql, three hours east") << Engine::Postgres << 180 << false;
    }
    void syncOnlyAtTheSameUtcOffset() {
        QFETCH(int, shiftMinutes);
        QFETCH(bool, applied);
        OPEN_RIG(rig);
        rig.context.logs.setEnabled(true);
        // This computer's minutes east of UTC, e.g. 60 at UTC+01:00. server adds the row's shift
        // to it.
        const int local = QDateTime::currentDateTime().offsetFromUtc() / 60;
        const int server = local + shiftMinutes;
        // Sets the session's zone to a fixed offset: server -150 gives '-02:30', server 240 gives
        // '+04:00'.
        if (engine == Engine::Postgres)
            QVERIFY(rig.target.db().exec(QStringLiteral("SET TIME ZONE INTERVAL '%1%2:%3' HOUR "
                                                        "TO MINUTE")
                                             .arg(QChar(server < 0 ? u'-' : u'+'))
                                             .arg(std::abs(server) / 60, 2, 10, QChar(u'0'))
                                             .arg(std::abs(server) % 60, 2, 10, QChar(u'0'))));
        QString why;
        // The SQLite row, with no shift, expects this computer's own offset back.
        QCOMPARE(serverUtcOffsetMinutes(rig.target.db(), why), std::optional(server));

        // syncClock reports whether it set the clock; a different server offset makes it refuse
        // and log why.
        QCOMPARE(
            syncClock(rig.target.db(), rig.context.logs, rig.clockSetter, rig.clock, rig.key()),
            applied);
        QCOMPARE(rig.clockSetter.set.size(), applied ? 1 : 0);
        if (!applied) {
            const MessageRow& refusal = rig.context.logs.messageLog().rows().last();
            QCOMPARE(refusal.procedure, QString("SyncLocalDT"));
            QCOMPARE(refusal.description,
                     QString("The server's clock runs at %1 and this computer's at %2: the clock "
                             "is not set from the server")
                         .arg(utcOffsetText(server), utcOffsetText(local)));
        }

        // A remote request for it: refused, the administrator sees the error, and the event
        // box says why once, however often it is asked.
        rig.status.LogAppStatus(StatusWrite::Startup, QStringLiteral("Startup"));
        // Two requests. When applied, each adds one set to the one from syncClock above, giving 3.
        // When refused, none are added and the event box names the reason only once.
        for (int request = 0; request < 2; ++request) {
            QVERIFY(rig.leave(QStringLiteral("Sync Local DT (xRem)")));
            rig.status.LogAppStatus(StatusWrite::Periodic, Running);
            QCOMPARE(text(rig.row(), "strMode"),
                     applied ? "Sync Local DT (Proc)" : "Sync Local DT (Error)");
        }
        QCOMPARE(rig.clockSetter.set.size(), applied ? 3 : 0);
        QCOMPARE(rig.context.events.text().count("the clock is not set from the server"),
                 applied ? 0 : 1);
    }

    void utcOffsetInWords() {
        QCOMPARE(utcOffsetText(330), QString("UTC+05:30"));
        QCOMPARE(utcOffsetText(-180), QString("UTC-03:00"));
        // The minus sign stays even when the whole hours are zero.
        QCOMPARE(utcOffsetText(-30), QString("UTC-00:30"));
    }

    void plausibleServerDate_data() {
        QTest::addColumn<QDateTime>("server");
        QTest::addColumn<bool>("plausible");
        // The rows probe both edges of the accepted range and an invalid reading; only the two
        // rows just inside the edges are plausible.
        QTest::newRow("failed reading") << QDateTime() << false;
        QTest::newRow("zero date-time") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << false;
        QTest::newRow("1999") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)) << false;
        QTest::newRow("2000") << QDateTime(QDate(2000, 1, 1), QTime(0, 0)) << true;
        QTest::newRow("2050") << QDateTime(QDate(2050, 12, 31), QTime(23, 59, 59)) << true;
        QTest::newRow("2051") << QDateTime(QDate(2051, 1, 1), QTime(0, 0)) << false;
    }
    void plausibleServerDate() {
        QFETCH(QDateTime, server);
        QFETCH(bool, plausible);
        QCOMPARE(isPlausibleServerDate(server), plausible);
    }

    // A server that cannot be read: no clock change, no crash, the failures logged.
    void unreadableServerChangesNothing() {
        StatusRig rig(Engine::Sqlite);
        QVERIFY2(rig.isReady(), qPrintable(rig.target.error()));
        rig.context.logs.setEnabled(true);
        // Closing the connection makes every read from the server fail.
        rig.target.db().close();
        QVERIFY(
            !syncClock(rig.target.db(), rig.context.logs, rig.clockSetter, rig.clock, rig.key()));
        // A periodic write on the closed connection must also return without setting the clock.
        rig.status.LogAppStatus(StatusWrite::Periodic, Running);
        QCOMPARE(rig.clockSetter.set.size(), 0);
        // At least two failures are logged across the two calls.
        QVERIFY(rig.context.logs.messageLog().size() >= 2);
    }
};

// Runs the tests under a QCoreApplication, since no GUI is needed.
QTEST_GUILESS_MAIN(TestAppStatus)
#include "tst_appstatus.moc"
