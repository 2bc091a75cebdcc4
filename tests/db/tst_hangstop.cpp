#include "LoopbackPort.h"
#include "PgTestDatabase.h"
#include "db/Database.h"
#include "db/HangGuard.h"
#include "platform/TerminationSignals.h"
#include "settings/Settings.h"

#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tqc;

namespace {

// Asks for the stop as SIGTERM does in the program.
void sendTerminationSignal() {
    const TerminationSignals terminations(&cutWatchedCallsSoon);
    QVERIFY(terminations.isActive());
    QCOMPARE(::raise(SIGTERM), 0);
}

} // namespace

// A stop request cuts calls blocked on a server that never answers, however long their own
// limit, and opens no new server connection. The request is for the whole process, hence a test
// program of its own.
class TestHangStop : public QObject {
    Q_OBJECT
private slots:
    // In this order: the stop cannot be taken back.
    void stopEndsAQueryOnAStoppedServer();
    void terminationSignalEndsEveryWaitOnASilentServer();
};

void TestHangStop::terminationSignalEndsEveryWaitOnASilentServer() {
    const LoopbackPort silent(LoopbackPort::Silent);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(silent.port()));
    QCOMPARE(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const HangWatch watch(client, 0); // no limit of its own: only the stop ends the wait
    sendTerminationSignal();
    char byte = 0;
    const ssize_t received = ::recv(client, &byte, 1, 0); // would block for good without the stop
    ::close(client);
    QCOMPARE(received, ssize_t(0));
    QVERIFY(watch.fired());

    // Nor does a login wait for a server that never answers.
    Settings settings;
    settings.connections.dbServerKind = "POSTGRESQL";
    settings.connections.dbLoginTimeout = 600;
    Database db;
    QVERIFY(!db.open(targetSpec(settings, 1, "QC", QString("127.0.0.1:%1").arg(silent.port()))));
    QCOMPARE(db.firstErrorText(), "The program is stopping: no new connection to the server");
}

void TestHangStop::stopEndsAQueryOnAStoppedServer() {
    TQC_REQUIRE_PG();
    PgTestDatabase pg;
    QVERIFY2(pg.isReady(), qPrintable(pg.error()));
    // Through libpq, and through ODBC, which names no socket: the one its connect opened is cut.
    // Both are open before the stop, which refuses new server connections.
    Database native;
    Database odbc;
    for (auto [db, spec] : {std::pair{&native, pg.spec()}, std::pair{&odbc, pg.odbcSpec()}}) {
        spec.queryTimeoutSec = 0; // no time-out: only the stop ends the wait
        QVERIFY2(db->open(spec), qPrintable(db->firstErrorText()));
    }

    sendTerminationSignal();
    for (Database* db : {&native, &odbc}) {
        const auto backend = db->queryValue("SELECT pg_backend_pid()");
        QVERIFY(backend && backend->toInt() > 0);
        QCOMPARE(::kill(backend->toInt(), SIGSTOP), 0);
        const bool answered = db->queryValue("SELECT 1").has_value();
        ::kill(backend->toInt(), SIGCONT);

        QVERIFY(!answered);
        QVERIFY(!db->isOpen());
        QCOMPARE(db->firstErrorText(),
                 "The server did not answer before the program stopped: connection closed");
    }
}

QTEST_GUILESS_MAIN(TestHangStop)
#include "tst_hangstop.moc"
