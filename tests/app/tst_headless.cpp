#include "RelayFixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

// The program itself, started without a display: it chooses the offscreen platform, answers
// message boxes on standard error and prints the event lines on standard output.
class TestHeadless : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void missingSettingsFileEndsAtOnce();
    void secondInstanceEndsAtOnceUnlessAllowed();
    void terminationSignalShutsDownInOrder_data();
    void terminationSignalShutsDownInOrder();
    void settingsMistakesAreNamedAndTheFileLeftAlone();

private:
    // Starts the program copied into folder (the test's own program folder when empty).
    QProcess* start(const QString& folder = {});
    void writeSettings(const QByteArray& misc);

    QTemporaryDir m_folder;
    QTemporaryDir m_runtime; // private per-user runtime folder of the lock
    QString m_program;
};

void TestHeadless::initTestCase() {
    QVERIFY(m_folder.isValid() && m_runtime.isValid());
    // The program folder is the executable's folder.
    m_program = m_folder.filePath(QStringLiteral("travenor-qc"));
    QVERIFY(QFile::copy(QStringLiteral(TQC_APP_EXECUTABLE), m_program));
}

QProcess* TestHeadless::start(const QString& folder) {
    const QString programFolder = folder.isEmpty() ? m_folder.path() : folder;
    auto* process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    // The exit status is what is tested here; leaks are the in-process tests' business.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(programFolder);
    process->start(programFolder + QStringLiteral("/travenor-qc"));
    return process;
}

void TestHeadless::writeSettings(const QByteArray& misc) {
    QFile file(m_folder.filePath(QStringLiteral("TravenorQC.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Misc Settings]\nAutoMinimize=0\n" + misc);
}

void TestHeadless::missingSettingsFileEndsAtOnce() {
    QFile::remove(m_folder.filePath(QStringLiteral("TravenorQC.ini")));
    QProcess* relay = start();
    QVERIFY(relay->waitForFinished(60000));
    QCOMPARE(relay->exitCode(), 1);
    const QByteArray said = relay->readAllStandardError();
    QVERIFY(said.contains("Program initialization file cannot be found."));
    QVERIFY2(said.contains(m_folder.filePath(QStringLiteral("TravenorQC.ini")).toUtf8()),
             said.constData());
}

void TestHeadless::secondInstanceEndsAtOnceUnlessAllowed() {
    writeSettings("DelayPoll=0\n");
    QProcess* first = start();
    // Running once its delayed start-up writes its connection line (the settings file, written
    // here readable by all, is closed to others first, and said).
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += first->readAllStandardOutput()).contains("Connection Error"),
                             60000);
    QVERIFY2(said.contains("was open to others (mode 0644): now 0600"), said.constData());

    QProcess* refused = start();
    QVERIFY(refused->waitForFinished(60000));
    QCOMPARE(refused->exitCode(), 1);
    QVERIFY(refused->readAllStandardError().contains("Travenor QC is already running."));

    writeSettings("DelayPoll=0\nxAllowMI=1\n");
    QProcess* allowed = start();
    QVERIFY(allowed->waitForReadyRead(60000));
    QVERIFY(allowed->readAllStandardOutput().contains("Connection Error"));

    for (QProcess* relay : {first, allowed}) {
        relay->kill();
        relay->waitForFinished();
    }
}

void TestHeadless::terminationSignalShutsDownInOrder_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("requirePasscode");
    QTest::newRow("SIGTERM") << SIGTERM << false;
    QTest::newRow("SIGINT") << SIGINT << false;
    QTest::newRow("SIGTERM with RequirePasscode") << SIGTERM << true;
}

// Headless, a signal is the only way to stop the relay: it takes the ordinary close, without
// the code panel nobody could answer.
void TestHeadless::terminationSignalShutsDownInOrder() {
    QFETCH(int, signalNumber);
    QFETCH(bool, requirePasscode);
    tqc::RelayFixture relay;
    QVERIFY2(relay.isReady(), qPrintable(relay.error()));
    relay.set("Data Collection", "PollEnable", "0");
    relay.set("Misc Settings", "RequirePasscode", requirePasscode ? "1" : "0");
    QVERIFY(QFile::copy(m_program, relay.folder() + QStringLiteral("/travenor-qc")));

    QProcess* program = start(relay.folder());
    QByteArray output;
    while (!output.contains("Awaiting data collection start")) {
        QVERIFY2(program->waitForReadyRead(60000), output.constData());
        output += program->readAllStandardOutput();
    }
    QCOMPARE(::kill(static_cast<pid_t>(program->processId()), signalNumber), 0);
    QVERIFY(program->waitForFinished(60000));

    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
    QVERIFY(program->readAllStandardOutput().contains("Travenor QC stopped: termination signal"));
    QVERIFY(!program->readAllStandardError().contains("propagateSizeHints"));
    const auto rows = relay.target.db().query(QStringLiteral("SELECT strMode FROM xlogStartup"));
    QVERIFY(rows && rows->size() == 1);
    QCOMPARE(rows->first().value(0).toString(), QStringLiteral("Shutdown"));
}

// A file of nonsense starts, says once on standard error what cannot work and where, and is the
// same file after the relay has stopped.
void TestHeadless::settingsMistakesAreNamedAndTheFileLeftAlone() {
    QFile file(m_folder.filePath(QStringLiteral("TravenorQC.ini")));
    const QByteArray nonsense = "\x7f\x12garbage = not settings\n[Misc Settings]\nAutoMinimize=0\n"
                                "DelayPoll=0\nxAllowMI=1\n[Data Collection]\nPollRate=fast\n";
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(nonsense);
    file.close();

    QProcess* relay = start();
    relay->setReadChannel(QProcess::StandardError);
    QByteArray said;
    while (!said.contains("dbAdvFile")) {
        QVERIFY2(relay->waitForReadyRead(60000), said.constData());
        said += relay->readAllStandardError();
    }
    QCOMPARE(::kill(static_cast<pid_t>(relay->processId()), SIGTERM), 0);
    QVERIFY(relay->waitForFinished(60000));
    said += relay->readAllStandardError();
    for (const char* line : {"Settings mistake: [Data Collection] PollRate=fast: not a number",
                             "Settings mistake: [Data Mapping] dbSourceType=: not a source type",
                             "Settings mistake: [Connections] dbAdvFile=: no database file named"})
        QVERIFY2(said.contains(line), said.constData());
    QCOMPARE(said.count("PollRate=fast"), 1);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), nonsense);
}

int runHeadlessTests(int argc, char** argv) {
    TestHeadless tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_headless.moc"
