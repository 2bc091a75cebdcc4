#include "HeadlessProgram.h"
#include "platform/ProgramCommandLine.h"
#include "platform/ServiceNotifier.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstddef>
#include <cstring>

#include <algorithm>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tqc;

namespace {

// The service manager's end: a unix datagram socket, bound to a path or, for a name that starts
// with '@', in the abstract namespace.
class NotifySocket {
public:
    explicit NotifySocket(const QByteArray& name)
        : m_name(name) {
        m_socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        if (name.startsWith('@'))
            address.sun_path[0] = '\0';
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + name.size());
        m_bound = ::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    }
    ~NotifySocket() { ::close(m_socket); }

    bool isBound() const { return m_bound; }
    const QByteArray& name() const { return m_name; }

    // Every message so far, in order of arrival.
    const QList<QByteArray>& received() {
        char buffer[4096];
        ssize_t size;
        while ((size = ::recv(m_socket, buffer, sizeof buffer, 0)) >= 0)
            m_received.append(QByteArray(buffer, size));
        return m_received;
    }

    // Lets the event loop run until `count` of message have arrived in all (a minute at most).
    // Counted from the start, not from the call: a message the program sent before the call
    // (a fast stop after SIGTERM) must not be waited for a second time.
    bool waitForCount(const QByteArray& message, qsizetype count) {
        return QTest::qWaitFor([&] { return received().count(message) >= count; }, 60000);
    }

private:
    QByteArray m_name;
    int m_socket = -1;
    bool m_bound = false;
    QList<QByteArray> m_received;
};

void setServiceEnvironment(const QByteArray& socket, const QByteArray& usec,
                           const QByteArray& pid) {
    qputenv("NOTIFY_SOCKET", socket);
    qputenv("WATCHDOG_USEC", usec);
    qputenv("WATCHDOG_PID", pid);
}

} // namespace

class TestServiceNotifier : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void speaksTheNotifyProtocol_data();
    void speaksTheNotifyProtocol();
    void keepAlivesOnlyForThisProcess();
    void withoutServiceManagerNothingIsSent();
    void relayReportsItsLifeToTheServiceManager();
    void journalLinesCarryTheirPriority_data();
    void journalLinesCarryTheirPriority();

private:
    QTemporaryDir m_folder;
};

void TestServiceNotifier::initTestCase() {
    QVERIFY(m_folder.isValid());
}

void TestServiceNotifier::speaksTheNotifyProtocol_data() {
    QTest::addColumn<QByteArray>("socketName");
    QTest::newRow("path") << m_folder.filePath(QStringLiteral("notify")).toLocal8Bit();
    QTest::newRow("abstract") << QByteArray("@tqc-notify-test-") + QByteArray::number(::getpid());
}

void TestServiceNotifier::speaksTheNotifyProtocol() {
    QFETCH(QByteArray, socketName);
    NotifySocket manager(socketName);
    QVERIFY(manager.isBound());
    setServiceEnvironment(socketName, "40000", QByteArray::number(::getpid()));

    ServiceNotifier notifier;
    QVERIFY(notifier.isActive());
    QCOMPARE(notifier.watchdogInterval(), std::chrono::microseconds{40000});
    // Programs the relay starts must not speak for it.
    for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"})
        QVERIFY(!qEnvironmentVariableIsSet(name));

    notifier.notifyStatus(QStringLiteral("Data collection started\r\n14:02:11"));
    notifier.notifyReady();
    // A blocked event loop (a cycle hanging on a server) sends no keep-alive, however long.
    QThread::msleep(200);
    notifier.notifyStopping();
    const QList<QByteArray> expected{"STATUS=Data collection started 14:02:11", "READY=1",
                                     "STOPPING=1"};
    QCOMPARE(manager.received(), expected);
    // A turning loop does.
    QVERIFY(manager.waitForCount("WATCHDOG=1", 1));
}

void TestServiceNotifier::keepAlivesOnlyForThisProcess() {
    NotifySocket manager(m_folder.filePath(QStringLiteral("other")).toLocal8Bit());
    QVERIFY(manager.isBound());
    setServiceEnvironment(manager.name(), "40000", QByteArray::number(::getppid()));

    ServiceNotifier notifier;
    QVERIFY(notifier.isActive());
    QCOMPARE(notifier.watchdogInterval(), std::chrono::microseconds{0});
    notifier.notifyReady();
    QCOMPARE(manager.received(), QList<QByteArray>{"READY=1"});
}

void TestServiceNotifier::withoutServiceManagerNothingIsSent() {
    qunsetenv("NOTIFY_SOCKET");
    qputenv("WATCHDOG_USEC", "40000");
    ServiceNotifier notifier;
    QVERIFY(!notifier.isActive());
    QCOMPARE(notifier.watchdogInterval(), std::chrono::microseconds{0});
    notifier.notifyReady(); // nowhere to go, and no harm done
}

// The program started as the unit starts it, with the folder named by the variable: ready once
// its delayed start-up is over, keep-alives while it runs, stopping at SIGTERM.
void TestServiceNotifier::relayReportsItsLifeToTheServiceManager() {
    QFile settings(m_folder.filePath(QStringLiteral("TravenorQC.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Misc Settings]\nDelayPoll=0\n");
    settings.close();
    NotifySocket manager(m_folder.filePath(QStringLiteral("relay-notify")).toLocal8Bit());
    QVERIFY(manager.isBound());

    HeadlessProgram relay;
    relay.environment.insert(QLatin1String(ProgramFolderVariable), m_folder.path());
    relay.environment.insert(QStringLiteral("NOTIFY_SOCKET"),
                             QString::fromLocal8Bit(manager.name()));
    relay.environment.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("200000"));
    QVERIFY(relay.start({}));

    QVERIFY2(manager.waitForCount("READY=1", 1),
             relay.process().readAllStandardError().constData());
    QVERIFY(!manager.received().contains("STOPPING=1"));
    QVERIFY(manager.waitForCount("WATCHDOG=1", 1));
    QCOMPARE(::kill(pid_t(relay.process().processId()), SIGTERM), 0);
    QVERIFY(manager.waitForCount("STOPPING=1", 1));
    QCOMPARE(relay.waitForExit(), 0);
}

void TestServiceNotifier::journalLinesCarryTheirPriority_data() {
    QTest::addColumn<bool>("journalStream");
    QTest::newRow("output is the journal's stream") << true;
    QTest::newRow("variable inherited, output elsewhere") << false;
}

// On the stream the unit hands to the journal (standard output and error alike), every line
// starts with its priority: event lines as information, failures as errors, the end as a notice.
// A JOURNAL_STREAM that names another stream changes nothing.
void TestServiceNotifier::journalLinesCarryTheirPriority() {
    QFETCH(bool, journalStream);
    QTemporaryDir folder;
    QFile settings(folder.filePath(QStringLiteral("TravenorQC.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Misc Settings]\nDelayPoll=0\n[Data Collection]\nPollRate=fast\n");
    settings.close();
    QFile output(folder.filePath(QStringLiteral("output.txt")));
    QVERIFY(output.open(QIODevice::WriteOnly));
    struct stat outputFile {};
    QCOMPARE(::fstat(output.handle(), &outputFile), 0);
    const QString stream =
        journalStream ? QStringLiteral("%1:%2").arg(outputFile.st_dev).arg(outputFile.st_ino)
                      : QStringLiteral("%1:%2").arg(outputFile.st_dev).arg(1);

    HeadlessProgram relay;
    relay.environment.insert(QLatin1String(ProgramFolderVariable), folder.path());
    relay.environment.insert(QStringLiteral("JOURNAL_STREAM"), stream);
    relay.process().setProcessChannelMode(QProcess::MergedChannels);
    relay.process().setStandardOutputFile(output.fileName(), QIODevice::Append);
    QVERIFY(relay.start({}));
    const auto written = [&output] {
        QFile file(output.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QVERIFY2(QTest::qWaitFor([&] { return written().contains("Connection Error"); }, 60000),
             written().constData());
    QCOMPARE(::kill(pid_t(relay.process().processId()), SIGTERM), 0);
    QCOMPARE(relay.waitForExit(), 0);

    const QList<QByteArray> lines = written().split('\n');
    const auto lineStarting = [&lines](const QByteArray& start) {
        return std::any_of(lines.cbegin(), lines.cend(),
                           [&start](const QByteArray& line) { return line.startsWith(start); });
    };
    const QByteArray mistake =
        "Error in GetSettings: [Data Collection] PollRate=fast: not a number";
    if (journalStream) {
        for (const QByteArray& line : lines)
            QVERIFY2(line.isEmpty() || QRegularExpression(QStringLiteral("^<[3-6]>\\S"))
                                           .match(QString::fromUtf8(line))
                                           .hasMatch(),
                     line.constData());
        QVERIFY(lineStarting("<3>" + mistake));
        QVERIFY(std::any_of(lines.cbegin(), lines.cend(), [](const QByteArray& line) {
            return line.startsWith("<6>") && line.contains("Connection Error");
        }));
        QVERIFY(lineStarting("<5>Travenor QC stopped: termination signal"));
    } else {
        QVERIFY(!lineStarting("<"));
        QVERIFY(lineStarting("Travenor QC: Settings mistake: [Data Collection] PollRate=fast"));
        QVERIFY(lineStarting("Travenor QC stopped: termination signal"));
    }
}

QTEST_GUILESS_MAIN(TestServiceNotifier)
#include "tst_servicenotifier.moc"
