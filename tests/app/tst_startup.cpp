/*
 * Tests how the program starts and ends: the configuration code on the command line, unusable or
 * over-open settings files, a second instance, the boot delay, the copy of a clean source file,
 * the start-up event row and the ways of closing. Most tests build an application from a
 * RelayFixture and replace hooks in app->steps(), such as ShowOptionsDialog, LogAppStatus,
 * SaveSettings, PendingCommand and ScanSource, with recorders set up before loadAtStart. A test
 * then checks the exit code, the prompts shown, the programEnding signal and the rows in
 * xlogStartup. The close tests follow one request through the passcode panel, remote commands and
 * a scan still in progress.
 */
#include "RelayFixture.h"
#include "db/StatusRow.h"

#include "platform/ProgramIdentity.h"
#include "ui/ScreenFit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QSysInfo>
#include <QtTest>

using namespace tqc;

namespace {

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    // Truncates any earlier content and succeeds only if every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // Returns an empty array when the file cannot be opened, so a missing file compares as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Rows startupEvents(RelayFixture& relay) {
    // A failed query gives no rows instead of an error, so the tests count the rows directly.
    return relay.target.db()
        .query(QStringLiteral("SELECT * FROM xlogStartup ORDER BY dtDateTime"))
        .value_or(Rows());
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void configCodeOnTheCommandLine_data();
    void configCodeOnTheCommandLine();
    void configModeShowsTheOptionsAndEnds();
    void unusableSettingsFileEndsTheProgram_data();
    void unusableSettingsFileEndsTheProgram();
    void secondInstance_data();
    void secondInstance();
    void bootDelayTakesTheFullDelayPoll_data();
    void bootDelayTakesTheFullDelayPoll();
    void settingsFileOpenToOthersIsClosed();
    void cleanSourceCopy_data();
    void cleanSourceCopy();
    void startupGestureEntersConfigurationMode();
    void startupEventRowFollowsLogStartup_data();
    void startupEventRowFollowsLogStartup();
    void close_data();
    void close();
    void closeDuringACycleFollowsItsEnd_data();
    void closeDuringACycleFollowsItsEnd();
    void remoteShutdownAppClosesInOrder();
    void mainWindowFitsALaptopScreenWithItsTaskbar();
};

void TestStartup::configCodeOnTheCommandLine_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("configMode");
    // The data rows check that the argument must begin with a slash, is matched without regard to
    // case and with surrounding blanks ignored, and must match every character. An earlier
    // argument starting with the letter the code is placed by ("/calm", "/quiet") prevents the
    // match.
    const QString standard = "jurvmc7713";
    QTest::newRow("slash and code") << standard << QStringList{"/jurvmc7713"} << true;
    QTest::newRow("upper case") << standard << QStringList{"/JURVMC7713"} << true;
    QTest::newRow("blanks around") << standard << QStringList{"  /jurvmc7713  "} << true;
    QTest::newRow("another c before it")
        << standard << QStringList{"/calm", "/jurvmc7713"} << false;
    QTest::newRow("wrong digit") << standard << QStringList{"/jurvmc7714"} << false;
    QTest::newRow("cut short") << standard << QStringList{"/jurvmc771"} << false;
    QTest::newRow("no c at all") << standard << QStringList{"/jurvm7713"} << false;
    QTest::newRow("empty") << standard << QStringList{} << false;
    // A site's own code without a "c" is placed by its first letter.
    QTest::newRow("code without c") << "Qfgx55" << QStringList{"/qfgx55"} << true;
    QTest::newRow("code without c, wrong") << "qfgx55" << QStringList{"/qfgx56"} << false;
    QTest::newRow("code without c, its letter before it")
        << "qfgx55" << QStringList{"/quiet", "/qfgx55"} << false;
    // With no code configured, no argument opens configuration mode.
    QTest::newRow("no code set") << "" << QStringList{"/jurvmc7713"} << false;
}

void TestStartup::configCodeOnTheCommandLine() {
    QFETCH(QString, code);
    QFETCH(QStringList, arguments);
    QFETCH(bool, configMode);
    // configCodeGiven is static, so the rule is checked without building an application.
    QCOMPARE(StartupSequence::configCodeGiven(arguments, code), configMode);
}

void TestStartup::configModeShowsTheOptionsAndEnds() {
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    relay.set("Misc Settings", "ConfigCode", "qcfgx55");
    auto app = relay.create();
    int optionsShown = 0;
    app->steps().ShowOptionsDialog = [&optionsShown] { ++optionsShown; };

    // The code from the settings, given in upper case, opens the options once, and then
    // loadAtStart reports false because the program ends. It exits with code 0 and the boot delay
    // never starts.
    QVERIFY(!app->loadAtStart({QStringLiteral("/QCFGX55")}));
    QCOMPARE(optionsShown, 1);
    QVERIFY(app->context().ConfigMode);
    QCOMPARE(app->exitCode(), 0);
    QVERIFY(!app->startup().tmrBootDelay().isActive());
}

void TestStartup::unusableSettingsFileEndsTheProgram_data() {
    QTest::addColumn<QString>("file"); // "missing", "folder" or the content
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "missing"
                             << "cannot be found.";
    QTest::newRow("empty") << ""
                           << "cannot be found.";
    // A file holding only a UTF-8 byte-order mark is treated as missing, the same as a zero-length
    // file.
    QTest::newRow("a byte-order mark alone is empty") << "\uFEFF"
                                                      << "cannot be found.";
    // The settings reader would take it for an empty file and every key for its default.
    QTest::newRow("unreadable") << "folder"
                                << "cannot be read.";
}

void TestStartup::unusableSettingsFileEndsTheProgram() {
    QFETCH(QString, file);
    QFETCH(QString, message);
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    // The fixture's file is removed first. The data row then leaves the path missing, puts a
    // folder at the path, or writes its content there.
    QVERIFY(QFile::remove(relay.settingsPath()));
    if (file == "folder")
        QVERIFY(QDir().mkpath(relay.settingsPath()));
    else if (file != "missing")
        QVERIFY(writeFile(relay.settingsPath(), file.toUtf8()));
    auto app = relay.create();

    QVERIFY(!app->loadAtStart({}));
    // The message says where the file was looked for, and why it cannot be read.
    QCOMPARE(relay.prompt.informed.size(), 1);
    // The single message names the reason, then on a new line the full path of the settings file;
    // for the folder, the system's error text follows on a last line.
    QVERIFY2(relay.prompt.informed.first().startsWith("Program initialization file " + message +
                                                      "\n" + relay.settingsPath()),
             qPrintable(relay.prompt.informed.first()));
    if (file == "folder")
        QVERIFY2(relay.prompt.informed.first().endsWith("\nIs a directory"),
                 qPrintable(relay.prompt.informed.first()));
    QCOMPARE(app->exitCode(), 1);
}

void TestStartup::secondInstance_data() {
    QTest::addColumn<QString>("xAllowMI");
    QTest::addColumn<bool>("secondRuns");
    QTest::newRow("refused") << "0" << false;
    QTest::newRow("allowed with xAllowMI") << "1" << true;
}

void TestStartup::secondInstance() {
    QFETCH(QString, xAllowMI);
    QFETCH(bool, secondRuns);
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    // The long delay keeps the first instance loaded and waiting while the second one starts.
    relay.set("Misc Settings", "DelayPoll", "600"); // both stay behind the start-up panel
    auto first = relay.create();
    QVERIFY(first->loadAtStart({}));

    // The option is written after the first instance has loaded, so only the second instance reads
    // it.
    relay.set("Misc Settings", "xAllowMI", xAllowMI);
    auto second = relay.create();
    QCOMPARE(second->loadAtStart({}), secondRuns);
    if (secondRuns) {
        QVERIFY(relay.prompt.informed.isEmpty());
    } else {
        QCOMPARE(relay.prompt.informed,
                 QStringList{QStringLiteral("Travenor QC is already running.")});
        // A refused second instance shows one message and exits with code 1.
        QCOMPARE(second->exitCode(), 1);
    }
}

void TestStartup::bootDelayTakesTheFullDelayPoll_data() {
    QTest::addColumn<int>("delayPoll");
    QTest::newRow("designed 5 s") << 5;
    QTest::newRow("beyond 32 s") << 40;
    QTest::newRow("ten minutes") << 600;
}

void TestStartup::bootDelayTakesTheFullDelayPoll() {
    QFETCH(int, delayPoll);
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    relay.set("Misc Settings", "DelayPoll", QString::number(delayPoll));
    // Default intervals instead of the fixture's test ones, so the timer interval is the full
    // DelayPoll in milliseconds: 600 s gives 600000 ms.
    relay.intervals = TimerIntervals{}; // the program's own seconds
    auto app = relay.create();
    QVERIFY(app->loadAtStart({}));
    QVERIFY(app->startup().tmrBootDelay().isActive());
    QCOMPARE(app->startup().tmrBootDelay().interval(), delayPoll * 1000);
    // The event box announces the delay in seconds while it runs.
    QCOMPARE(app->context().events.text(),
             QStringLiteral("Start-up delay: data collection begins in %1 seconds").arg(delayPoll));
}

// The file holds the passwords: a copy left readable by all is closed before it is read, and said.
void TestStartup::settingsFileOpenToOthersIsClosed() {
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    const QString ini = relay.folder() + QStringLiteral("/TravenorQC.ini");
    // Mode 0644: read and write for the owner, read for the group and for others.
    QVERIFY(QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadGroup | QFileDevice::ReadOther));
    auto app = relay.create();
    QVERIFY(app->loadAtStart({}));
    // Every group and other permission bit. None may remain after the start, which leaves 0600.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFile::permissions(ini) & others, QFileDevice::Permissions());
    QVERIFY2(
        app->context().events.text().contains(
            "Settings file " + ini + " was open to others (mode 0644): now 0600, its owner's only"),
        qPrintable(app->context().events.text()));
}

void TestStartup::cleanSourceCopy_data() {
    QTest::addColumn<bool>("cleanCopyExists");
    QTest::newRow("copied over the source") << true;
    QTest::newRow("clean copy missing") << false;
}

void TestStartup::cleanSourceCopy() {
    QFETCH(bool, cleanCopyExists);
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    const QString sourceFile = relay.folder() + QStringLiteral("/source.db");
    const QString cleanFile = relay.folder() + QStringLiteral("/clean.db");
    QVERIFY(writeFile(sourceFile, "used source"));
    if (cleanCopyExists)
        QVERIFY(writeFile(cleanFile, "clean"));
    // With dbClean set, the start copies dbCleanSource over dbSourceFile.
    relay.set("Connections", "dbSourceFile", sourceFile);
    relay.set("Connections", "dbClean", "1");
    relay.set("Connections", "dbCleanSource", cleanFile);
    auto app = relay.create();

    // When the clean copy is missing, the source keeps its old content and one message is shown,
    // but loadAtStart still succeeds.
    QVERIFY(app->loadAtStart({})); // a failed copy does not stop the start
    QCOMPARE(readFile(sourceFile),
             cleanCopyExists ? QByteArray("clean") : QByteArray("used source"));
    QCOMPARE(relay.prompt.informed.size(), cleanCopyExists ? 0 : 1);
}

void TestStartup::startupGestureEntersConfigurationMode() {
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    relay.set("Misc Settings", "DelayPoll", "600");
    auto app = relay.create();
    int optionsShown = 0;
    app->steps().ShowOptionsDialog = [&optionsShown] { ++optionsShown; };
    QSignalSpy ending(&app->startup(), &StartupSequence::programEnding);
    QVERIFY(app->loadAtStart({}));
    app->window().show();
    auto* panel = app->window().findChild<QLabel*>(QStringLiteral("pnlStartup"));
    auto* sourceState = app->window().findChild<QLabel*>(QStringLiteral("lblSourceStat"));

    // A click on the source-state label does nothing until the start-up panel has been
    // double-clicked.
    QTest::mouseClick(sourceState, Qt::LeftButton); // not armed: nothing
    QCOMPARE(optionsShown, 0);
    QTest::mouseDClick(panel, Qt::LeftButton);
    // Armed, but the collection is on: refused as the Options menu refuses.
    app->collection().setCollectionOn(true);
    QTest::mouseClick(sourceState, Qt::LeftButton);
    QCOMPARE(optionsShown, 0);
    QCOMPARE(relay.prompt.informed,
             QStringList{"Data collection must be stopped before using the options menu."});
    QVERIFY(!app->context().ConfigMode);
    app->collection().setCollectionOn(false);
    // With collection off, the same click opens the options and enters configuration mode. The
    // panel then shows its caption, the boot delay stops, and programEnding is emitted once the
    // dialog returns.
    QTest::mouseClick(sourceState, Qt::LeftButton);

    QCOMPARE(optionsShown, 1);
    QVERIFY(app->context().ConfigMode);
    QCOMPARE(panel->text(), QStringLiteral("Configuration Mode Active"));
    QVERIFY(!app->startup().tmrBootDelay().isActive());
    QCOMPARE(ending.size(), 1); // the dialog has closed: the program ends
}

void TestStartup::startupEventRowFollowsLogStartup_data() {
    QTest::addColumn<bool>("ynLogStartup");
    QTest::newRow("logged") << true;
    QTest::newRow("not logged") << false;
}

void TestStartup::startupEventRowFollowsLogStartup() {
    QFETCH(bool, ynLogStartup);
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    // The first argument sets whether the target logs start-ups, and so whether the start-up
    // writes a row to xlogStartup.
    QVERIFY(relay.target.setSystem(ynLogStartup, 0));
    relay.set("Data Collection", "PollEnable", "0");
    auto app = relay.create();
    QStringList statusWrites;
    // Records each status write as its numeric type and mode; "1 Startup" is the single write the
    // start-up is expected to make.
    app->steps().LogAppStatus = [&statusWrites](StatusWrite type, const QString& mode) {
        statusWrites << QStringLiteral("%1 %2").arg(qint16(type)).arg(mode);
    };
    QVERIFY(app->loadAtStart({}));
    QVERIFY(RelayFixture::waitForDelayedStartup(*app));

    QCOMPARE(statusWrites, QStringList{QStringLiteral("1 Startup")});
    const Rows rows = startupEvents(relay);
    QCOMPARE(rows.size(), ynLogStartup ? 1 : 0);
    if (ynLogStartup)
        QCOMPARE(rows.first().value("strMode").toString(), QStringLiteral("AutoStart"));
    // With PollEnable at 0, the start leaves collection off and the event box waiting.
    QCOMPARE(app->context().events.text(), QStringLiteral("Awaiting data collection start"));
    QVERIFY(!app->collection().collectionOn());
}

void TestStartup::close_data() {
    QTest::addColumn<bool>("requirePasscode");
    QTest::addColumn<qint16>("pendingCommand");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QStringList>("statusWrites");
    QTest::addColumn<int>("eventRows");
    // A normal close writes a type-2 status with an empty mode and one Shutdown event row. A
    // pending remote command (3) closes without either, even when a passcode is required. A
    // required passcode with no command keeps the window open.
    QTest::newRow("normal close") << false << qint16(0) << true << QStringList{"2 "} << 1;
    QTest::newRow("remote command") << false << qint16(3) << true << QStringList{} << 0;
    QTest::newRow("remote command with passcode")
        << true << qint16(3) << true << QStringList{} << 0;
    QTest::newRow("passcode asked") << true << qint16(0) << false << QStringList{} << 0;
}

void TestStartup::close() {
    QFETCH(bool, requirePasscode);
    QFETCH(qint16, pendingCommand);
    QFETCH(bool, closes);
    QFETCH(QStringList, statusWrites);
    QFETCH(int, eventRows);
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    relay.set("Misc Settings", "RequirePasscode", requirePasscode ? "1" : "0");
    relay.set("Misc Settings", "PassCode", "4321");
    auto app = relay.create();
    QStringList written;
    int tagsSaved = 0;
    // PendingCommand is replaced before the start, so the close reads this data row's command.
    app->steps().PendingCommand = [pendingCommand] { return pendingCommand; };
    app->steps().SaveSettings = [&tagsSaved] { ++tagsSaved; };
    QSignalSpy ending(&app->startup(), &StartupSequence::programEnding);
    QVERIFY(app->loadAtStart({}));
    app->window().show();
    QVERIFY(RelayFixture::waitForDelayedStartup(*app));
    // Installed only after the delayed start-up, so its own status write is not recorded and only
    // the close's writes count.
    app->steps().LogAppStatus = [&written](StatusWrite type, const QString& mode) {
        written << QStringLiteral("%1 %2").arg(qint16(type)).arg(mode);
    };

    QCOMPARE(app->window().close(), closes);
    QCOMPARE(written, statusWrites);
    QCOMPARE(startupEvents(relay).size(), eventRows);
    QCOMPARE(ending.size(), closes ? 1 : 0);
    QCOMPARE(tagsSaved, closes ? 1 : 0);
    // A remote command also turns collection off on the way out.
    if (pendingCommand > 0)
        QVERIFY(!app->collection().collectionOn());
    // The Shutdown row records the program code and version, the host name, a non-empty login, and
    // the screen resolution in the form "width * height".
    if (eventRows == 1) {
        const QSqlRecord row = startupEvents(relay).first();
        QCOMPARE(row.value("strMode").toString(), QStringLiteral("Shutdown"));
        QCOMPARE(row.value("strLevel").toString(), QStringLiteral("None"));
        QCOMPARE(row.value("strSoftwareCode").toString(), QStringLiteral("Travenor"));
        QCOMPARE(row.value("strVersion").toString(), programVersionText());
        QCOMPARE(row.value("strWorkstation").toString(), QSysInfo::machineHostName());
        QVERIFY(!row.value("strWinLogin").toString().isEmpty());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+ \\* \\d+$"))
                    .match(row.value("strScrRes").toString())
                    .hasMatch());
    }
    if (closes)
        return;

    // The "Close Application" panel: a wrong code first, then PassCode on the keypad.
    QVERIFY(app->window().isVisible());
    QVERIFY(app->setup().panelVisible());
    QCOMPARE(app->window().findChild<QLabel*>(QStringLiteral("lblCodeCaption"))->text(),
             QStringLiteral("Close Application"));
    auto press = [&app](const QString& key) {
        QTest::mouseClick(app->window().findChild<QPushButton*>(key), Qt::LeftButton);
    };
    // A single 9 followed by Enter is the wrong code: the panel stays and its display is emptied.
    press(QStringLiteral("cmdKey9"));
    press(QStringLiteral("cmdEnter"));
    QCOMPARE(relay.prompt.informed, QStringList{QStringLiteral("Invalid Code")});
    QCOMPARE(app->setup().displayText(), QString());
    QVERIFY(app->setup().panelVisible());
    // PassCode entered on the keypad ends the program. On this path nothing is written to the
    // status or event tables and no tags are saved.
    for (const char* key : {"cmdKey4", "cmdKey3", "cmdKey2", "cmdKey1", "cmdEnter"})
        press(QString::fromLatin1(key));
    QCOMPARE(ending.size(), 1);
    QVERIFY(written.isEmpty());
    QCOMPARE(tagsSaved, 0);
    QCOMPARE(startupEvents(relay).size(), 0);
}

void TestStartup::closeDuringACycleFollowsItsEnd_data() {
    QTest::addColumn<bool>("requirePasscode");
    QTest::addColumn<bool>("bySignal");
    QTest::addColumn<bool>("closes");
    // A window close with no passcode ends the program after the scan. A termination signal does
    // too, even when a passcode is required. A window close that requires a passcode instead shows
    // the panel and does not end the program.
    QTest::newRow("window close") << false << false << true;
    QTest::newRow("termination signal skips the passcode") << true << true << true;
    QTest::newRow("window close asks the passcode at once") << true << false << false;
}

// The scan lets pending events through between samples, and a close request can come then.
void TestStartup::closeDuringACycleFollowsItsEnd() {
    QFETCH(bool, requirePasscode);
    QFETCH(bool, bySignal);
    QFETCH(bool, closes);
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    QVERIFY(relay.target.setSystem(false, 0)); // only the shut-down writes an event row
    relay.set("Misc Settings", "RequirePasscode", requirePasscode ? "1" : "0");
    // PollRate 0, so the scan starts as soon as the delayed start-up allows.
    relay.set("Data Collection", "PollRate", "0");
    auto app = relay.create();
    QStringList order;
    qsizetype eventRowsInScan = -1;
    // Only the first scan is recorded; the close is requested from inside it, as if it arrived
    // while pending events were processed between samples.
    app->steps().ScanSource = [&] {
        if (!order.isEmpty())
            return;
        order << QStringLiteral("scan begins");
        // The close cannot finish during a scan, so closeFor returns false. It only marks the
        // cycle to stop, or, when a passcode is needed for a window close, opens the panel.
        QVERIFY(!app->window().closeFor(bySignal ? CloseSource::TerminationSignal
                                                 : CloseSource::Window));
        // The scan ends after the sample in hand.
        QCOMPARE(app->collection().cycleStopRequested(), closes);
        // While the scan is still running, no Shutdown row exists yet and the target connection is
        // still open.
        eventRowsInScan = startupEvents(relay).size();
        QVERIFY(app->connections().targetConnection().isOpen());
        order << QStringLiteral("scan ends");
    };
    // Only Shutdown writes are recorded, so the list shows where the shut-down status falls
    // relative to the scan.
    app->steps().LogAppStatus = [&order](StatusWrite type, const QString&) {
        if (type == StatusWrite::Shutdown)
            order << QStringLiteral("shut-down status");
    };
    app->steps().SaveSettings = [&order] { order << QStringLiteral("tags saved"); };
    QSignalSpy ending(&app->startup(), &StartupSequence::programEnding);
    QVERIFY(app->loadAtStart({}));
    app->window().show();
    QTRY_VERIFY(order.contains(QStringLiteral("scan ends")));

    QCOMPARE(eventRowsInScan, 0);
    QCOMPARE(app->setup().panelVisible(), !closes);
    if (!closes) {
        QCOMPARE(order, (QStringList{"scan begins", "scan ends"}));
        QVERIFY(app->window().isVisible());
        QCOMPARE(ending.size(), 0);
        return;
    }
    // The scan ends first, then the shut-down status is written and the tags are saved. Afterwards
    // the window is hidden, the target connection is closed and one Shutdown event row exists.
    QCOMPARE(order, (QStringList{"scan begins", "scan ends", "shut-down status", "tags saved"}));
    QCOMPARE(ending.size(), 1);
    QVERIFY(!app->window().isVisible());
    QVERIFY(!app->connections().targetConnection().isOpen());
    const Rows rows = startupEvents(relay);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("strMode").toString(), QStringLiteral("Shutdown"));
}

// "Shutdown App" left in the status row ends the program through the ordinary close: no passcode
// panel although one is required, no shut-down status row, the data tags saved.
void TestStartup::remoteShutdownAppClosesInOrder() {
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    relay.set("Misc Settings", "RequirePasscode", "1");
    auto app = relay.create();
    int tagsSaved = 0;
    app->steps().SaveSettings = [&tagsSaved] { ++tagsSaved; };
    QSignalSpy ending(&app->startup(), &StartupSequence::programEnding);
    QVERIFY(app->loadAtStart({}));
    app->window().show();
    QVERIFY(RelayFixture::waitForDelayedStartup(*app));
    // The status row is keyed by the workstation's computer name and the fixture's device, DEV1.
    const StatusRowKey row{app->context().workstation.ComputerName, QStringLiteral("DEV1")};
    // The remote command is placed in strMode, where the next status write finds it.
    QVERIFY(updateStatusRow(relay.target.db(), row, {QStringLiteral("strMode")},
                            {QStringLiteral("Shutdown App (xRem)")}));

    // A periodic status write reads the command and starts the ordinary close: no passcode panel,
    // tags saved once, and a remote exit status of 0.
    app->status().LogAppStatus(StatusWrite::Periodic, app->collection().statusCaption());
    QTRY_COMPARE(ending.size(), 1);
    QVERIFY(!app->setup().panelVisible());
    QCOMPARE(tagsSaved, 1);
    QCOMPARE(app->remoteExitStatus(), 0);
    const std::optional<Rows> rows =
        selectStatusRow(relay.target.db(), row, QStringLiteral("strMode, strRecent"));
    QVERIFY(rows && rows->size() == 1);
    // strMode is rewritten to show that the program has acted on the command.
    QCOMPARE(rows->first().value("strMode").toString(), QStringLiteral("Shutdown App (Proc)"));
}

// At its default size, frame included, the main window fits a 1366×768 screen beside a 40-pixel
// taskbar; at that size and at its smallest, every button, box and grid lies inside it.
void TestStartup::mainWindowFitsALaptopScreenWithItsTaskbar() {
    RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    // The debug window shows the most buttons, so the layout is checked at its fullest.
    relay.set("Misc Settings", "DebugWindow", "1"); // the most buttons the window shows
    auto app = relay.create();
    QVERIFY(app->loadAtStart({}));
    QMainWindow& window = app->window();
    window.show();
    // 1366 wide and 728 high, the 768-pixel screen minus the taskbar.
    const QSize screen(1366, 768 - 40);
    // The window's minimum size must not be smaller than its layout's minimum size hint, or the
    // smallest size tested below would not be reachable.
    QCOMPARE(window.minimumSize().expandedTo(window.minimumSizeHint()), window.minimumSize());
    for (const QSize& size : {window.size(), window.minimumSize()}) {
        // The size plus WindowFrameRoom must come through boundedTo the screen unchanged, which
        // means it fits.
        QVERIFY2((size + WindowFrameRoom).boundedTo(screen) == size + WindowFrameRoom,
                 qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
        window.resize(size);
        // The window must be exposed and its events processed, so child geometry reflects the new
        // size before it is measured.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        for (QWidget* control : window.findChildren<QWidget*>()) {
            // Only controls the operator works with are checked: buttons, line edits and item
            // views.
            const bool operated = qobject_cast<QAbstractButton*>(control) ||
                                  qobject_cast<QLineEdit*>(control) ||
                                  qobject_cast<QAbstractItemView*>(control);
            if (!operated || !control->isVisible())
                continue;
            const QRect place(control->mapTo(&window, QPoint(0, 0)), control->size());
            // Each checked control must lie wholly inside the window's rectangle and must not be
            // smaller than its own minimum size.
            QVERIFY2(window.rect().contains(place) &&
                         control->size().expandedTo(control->minimumSize()) == control->size(),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7")
                                    .arg(control->objectName())
                                    .arg(place.x())
                                    .arg(place.y())
                                    .arg(place.width())
                                    .arg(place.height())
                                    .arg(window.width())
                                    .arg(window.height())));
        }
    }
}

// Runs every slot of TestStartup, passing argc and argv so QtTest's command-line options apply.
int runStartupTests(int argc, char** argv) {
    TestStartup tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_startup.moc"
