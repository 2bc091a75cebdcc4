#include "db/ConnectionParameters.h"
#include "db/Database.h"
#include "db/TransientFailure.h"
#include "settings/Settings.h"
#include "tds/CaptureEndpoint.h"

#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace tqc;

// What the program sends to SQL Server, seen on the wire: the program's own Database through Qt's
// ODBC driver, FreeTDS and unixODBC, talking to a TDS capture endpoint on 127.0.0.1. The endpoint
// is not a database: it records each request's text, parameter types and bytes and answers from
// a table of canned replies, with the errors a real server gives injected where a case needs them.
class TestSqlServerWire : public QObject {
    Q_OBJECT
private slots:
    void textReachesTheServerAsUtf16_data();
    void textReachesTheServerAsUtf16();
    void sessionSetUpIsSent();
    void transactionInDoubtIsRetriedOnANewConnection_data();
    void transactionInDoubtIsRetriedOnANewConnection();
    void failuresAreClassedAndSpoiltConnectionsReplaced_data();
    void failuresAreClassedAndSpoiltConnectionsReplaced();
    void dateTimeKeepsItsMilliseconds();
};

namespace {

const QString NonLatinText = QStringLiteral("Müller Łódź €");

QJsonArray rules(const char* json) {
    return QJsonDocument::fromJson(json).array();
}

ConnectionParameters wireSpec(const CaptureEndpoint& endpoint) {
    Settings settings;
    settings.connections.dbConnOption = DatabaseServerOption;
    settings.connections.dbServer = QStringLiteral("127.0.0.1,%1").arg(endpoint.port());
    settings.connections.dbDatabase = QStringLiteral("QC");
    settings.connections.dbOdbcDriver = QStringLiteral("FreeTDS");
    settings.connections.dbQueryTimeout = 30;
    return targetSpec(settings);
}

// The requests that ran a statement whose text contains `text`, in order (not the ones that
// only let a prepared statement go).
QList<QJsonObject> statements(const QList<QJsonObject>& requests, const QString& text) {
    QList<QJsonObject> found;
    for (const QJsonObject& request : requests)
        if (request.value("text").toString().contains(text) &&
            request.value("procedure").toString() != "sp_unprepare")
            found.append(request);
    return found;
}

// The program's own values of a parameterised statement, after the procedure's own parameters.
QList<QJsonObject> boundValues(const QJsonObject& request) {
    QList<QJsonObject> values;
    for (const QJsonValue& value : request.value("values").toArray())
        values.append(value.toObject());
    return values;
}

// The index of the first request after `from` of this kind on this connection; -1 when none.
qsizetype nextOf(const QList<QJsonObject>& requests, qsizetype from, const QString& kind,
                 int connection) {
    for (qsizetype i = from + 1; i < requests.size(); ++i)
        if (requests.at(i).value("kind").toString() == kind &&
            requests.at(i).value("connection").toInt() == connection)
            return i;
    return -1;
}

QString dump(const QList<QJsonObject>& requests) {
    QStringList lines;
    for (const QJsonObject& request : requests)
        lines << QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
    return lines.join(u'\n');
}

} // namespace

void TestSqlServerWire::textReachesTheServerAsUtf16_data() {
    QTest::addColumn<bool>("localeUnset");
    QTest::newRow("in this process") << false;
    QTest::newRow("with LANG unset") << true;
}

// Text goes as NVARCHAR with its UTF-16 bytes and comes back intact, whatever the locale: a
// service often runs with none.
void TestSqlServerWire::textReachesTheServerAsUtf16() {
    QFETCH(bool, localeUnset);
    if (localeUnset) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE"})
            environment.remove(QString::fromLatin1(name));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("textReachesTheServerAsUtf16:in this process")});
        QVERIFY(child.waitForFinished(-1));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 child.readAll().constData());
        return;
    }
    CaptureEndpoint endpoint(rules(R"([{"kind": "batch", "match": "SELECT strDescription",
        "columns": [["strDescription", "nvarchar"]], "rows": [["Müller Łódź €"]]}])"));
    QVERIFY2(endpoint.isReady(), qPrintable(endpoint.error()));
    Database db;
    QVERIFY2(db.open(wireSpec(endpoint)), qPrintable(db.firstErrorText()));

    QVERIFY2(db.exec(QStringLiteral("INSERT INTO xdatProduct (strDescription) VALUES (?)"),
                     {NonLatinText}),
             qPrintable(db.firstErrorText()));
    const auto read = db.queryValue(QStringLiteral("SELECT strDescription FROM xdatProduct"));
    QVERIFY2(read, qPrintable(db.firstErrorText()));
    QCOMPARE(read->toString(), NonLatinText);

    const QList<QJsonObject> requests = endpoint.requests();
    const QList<QJsonObject> inserts = statements(requests, "INSERT INTO xdatProduct");
    QVERIFY2(inserts.size() == 1, qPrintable(dump(requests)));
    const QList<QJsonObject> values = boundValues(inserts.first());
    QVERIFY2(values.size() == 1, qPrintable(dump(inserts)));
    QCOMPARE(values.first().value("type").toString(), "nvarchar");
    QVERIFY2(inserts.first().value("declarations").toString().contains("NVARCHAR"),
             qPrintable(dump(inserts)));
    const QByteArray utf16(reinterpret_cast<const char*>(NonLatinText.utf16()),
                           NonLatinText.size() * 2);
    QCOMPARE(values.first().value("bytes").toString(), QString::fromLatin1(utf16.toHex()));
}

// The options the program relies on are stated at every connection, whatever the server's or the
// login's defaults; a lock wait ends well before the hang watch (the query time-out).
void TestSqlServerWire::sessionSetUpIsSent() {
    CaptureEndpoint endpoint;
    QVERIFY2(endpoint.isReady(), qPrintable(endpoint.error()));
    Database db;
    QVERIFY2(db.open(wireSpec(endpoint)), qPrintable(db.firstErrorText()));
    const QList<QJsonObject> requests = endpoint.requests();
    const QString sent = dump(requests);
    for (const char* option :
         {"SET XACT_ABORT OFF", "SET IMPLICIT_TRANSACTIONS OFF", "SET NOCOUNT OFF",
          "SET ANSI_WARNINGS ON", "SET ANSI_NULLS ON", "SET LOCK_TIMEOUT 25000"})
        QVERIFY2(statements(requests, option).size() == 1, qPrintable(option + sent));
}

void TestSqlServerWire::transactionInDoubtIsRetriedOnANewConnection_data() {
    QTest::addColumn<QByteArray>("replies");
    QTest::addColumn<bool>(
        "deadlock");                  // the insert is the victim; else the transaction's end fails
    QTest::addColumn<bool>("commit"); // how the first transaction ends
    // The server makes the save a deadlock's victim and has rolled it back, so the program's
    // rollback fails as well.
    QTest::newRow("deadlock victim, then rollback refused") << QByteArray(R"([
        {"kind": "rpc", "match": "INSERT INTO xdatInspBatch", "times": 1,
         "errors": [[1205, 13, "Transaction (Process ID 51) was deadlocked on lock resources with another process and has been chosen as the deadlock victim. Rerun the transaction."]]},
        {"kind": "rollback", "times": 1,
         "errors": [[3903, 16, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."]]}
    ])") << true << false;
    QTest::newRow("commit refused") << QByteArray(R"([{"kind": "commit", "times": 1,
        "errors": [[3902, 16, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."]]}])")
                                    << false << true;
    QTest::newRow("rollback refused") << QByteArray(R"([{"kind": "rollback", "times": 1,
        "errors": [[3903, 16, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."]]}])")
                                      << false << false;
}

// A transaction whose end the driver and the server may see differently is never built on: the
// next save goes on a new connection and runs inside a transaction of its own there.
void TestSqlServerWire::transactionInDoubtIsRetriedOnANewConnection() {
    QFETCH(QByteArray, replies);
    QFETCH(bool, deadlock);
    QFETCH(bool, commit);
    CaptureEndpoint endpoint(QJsonDocument::fromJson(replies).array());
    QVERIFY2(endpoint.isReady(), qPrintable(endpoint.error()));
    Database db;
    QVERIFY2(db.open(wireSpec(endpoint)), qPrintable(db.firstErrorText()));
    const QString insert = QStringLiteral("INSERT INTO xdatInspBatch (kcMachine) VALUES (?)");

    QVERIFY(db.begin());
    QCOMPARE(db.exec(insert, {7}), !deadlock);
    if (deadlock)
        QVERIFY2(isDeadlockVictim(db.lastError()), qPrintable(db.lastError().number));
    QVERIFY(!(commit ? db.commit() : db.rollback()));

    QVERIFY2(db.begin(), qPrintable(db.firstErrorText()));
    QVERIFY2(db.exec(insert, {7}), qPrintable(db.firstErrorText()));
    QVERIFY2(db.commit(), qPrintable(db.firstErrorText()));

    const QList<QJsonObject> requests = endpoint.requests();
    const QString sent = dump(requests);
    const QList<QJsonObject> tries = statements(requests, "INSERT INTO xdatInspBatch");
    QVERIFY2(tries.size() == 2, qPrintable(sent));
    const int first = tries.at(0).value("connection").toInt();
    const int second = tries.at(1).value("connection").toInt();
    QVERIFY2(second != first, qPrintable(sent));
    const qsizetype login = nextOf(requests, -1, "login", second);
    const qsizetype begin = nextOf(requests, login, "begin", second);
    const qsizetype retry = requests.indexOf(tries.at(1));
    const qsizetype commitAt = nextOf(requests, retry, "commit", second);
    QVERIFY2(login >= 0 && begin > login && retry > begin && commitAt > retry, qPrintable(sent));
    const qint64 transaction = requests.at(retry).value("transaction").toInteger();
    QVERIFY2(transaction != 0, qPrintable(sent));
    QCOMPARE(requests.at(commitAt).value("transaction").toInteger(), transaction);
}

void TestSqlServerWire::failuresAreClassedAndSpoiltConnectionsReplaced_data() {
    QTest::addColumn<QByteArray>("reply"); // to the failing statement
    QTest::addColumn<bool>("transient");
    QTest::addColumn<bool>("newConnection"); // before the next statement
    QTest::newRow("lock time-out, then statement terminated")
        << QByteArray(R"({"errors": [[1222, 16, "Lock request time out period exceeded."],
                         [3621, 0, "The statement has been terminated."]]})")
        << true << false;
    QTest::newRow("duplicate key, then statement terminated")
        << QByteArray(R"({"errors": [[2627, 14, "Violation of PRIMARY KEY constraint."],
                         [3621, 0, "The statement has been terminated."]]})")
        << false << false;
    QTest::newRow("text the column's code page cannot hold")
        << QByteArray(
               R"({"errors": [[2402, 16, "Error converting characters into server's character set."]]})")
        << false << false;
    QTest::newRow("deadlock victim")
        << QByteArray(R"({"errors": [[1205, 13, "Transaction was deadlocked."]]})") << true << true;
    QTest::newRow("connection lost") << QByteArray(R"({"drop": true})") << true << true;
}

// A failure is classed by the number that says what went wrong; one that leaves the connection
// in doubt gets a new connection before the next statement, any other keeps it.
void TestSqlServerWire::failuresAreClassedAndSpoiltConnectionsReplaced() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, transient);
    QFETCH(bool, newConnection);
    QJsonObject rule = QJsonDocument::fromJson(reply).object();
    rule.insert("kind", "rpc");
    rule.insert("match", "UPDATE xlogStatus");
    rule.insert("times", 1);
    CaptureEndpoint endpoint(QJsonArray{rule});
    QVERIFY2(endpoint.isReady(), qPrintable(endpoint.error()));
    Database db;
    QVERIFY2(db.open(wireSpec(endpoint)), qPrintable(db.firstErrorText()));

    QVERIFY(!db.exec(QStringLiteral("UPDATE xlogStatus SET strStatus = ?"), {NonLatinText}));
    QVERIFY2(isTransientFailure(db.lastError()) == transient,
             qPrintable(db.lastError().number + u' ' + db.firstErrorText()));
    QVERIFY2(db.exec(QStringLiteral("SELECT ynLogStartup FROM xcftSystem")),
             qPrintable(db.firstErrorText()));

    const QList<QJsonObject> requests = endpoint.requests();
    const QList<QJsonObject> failed = statements(requests, "UPDATE xlogStatus");
    const QList<QJsonObject> next = statements(requests, "SELECT ynLogStartup");
    QVERIFY2(failed.size() == 1 && next.size() == 1, qPrintable(dump(requests)));
    QCOMPARE(next.first().value("connection") != failed.first().value("connection"), newConnection);
}

// A date-time keeps its milliseconds and is compared as a datetime, so a time the server's own
// clock set (08:15:42.997) is found again.
void TestSqlServerWire::dateTimeKeepsItsMilliseconds() {
    CaptureEndpoint endpoint;
    QVERIFY2(endpoint.isReady(), qPrintable(endpoint.error()));
    Database db;
    QVERIFY2(db.open(wireSpec(endpoint)), qPrintable(db.firstErrorText()));
    const QDateTime activation(QDate(2026, 3, 5), QTime(8, 15, 42, 997));
    QVERIFY2(db.query(QStringLiteral("SELECT kcRun FROM xdatMachineRun WHERE kcMachine = ? AND "
                                     "dtActivation = ?"),
                      {7, activation}),
             qPrintable(db.firstErrorText()));

    const QList<QJsonObject> requests = endpoint.requests();
    const QList<QJsonObject> reads = statements(requests, "FROM xdatMachineRun");
    QVERIFY2(reads.size() == 1, qPrintable(dump(requests)));
    QVERIFY2(reads.first().value("text").toString().contains(
                 QRegularExpression(QStringLiteral("dtActivation = CAST\\(@P2 AS datetime\\)"))),
             qPrintable(dump(reads)));
    const QList<QJsonObject> values = boundValues(reads.first());
    QVERIFY2(values.size() == 2, qPrintable(dump(reads)));
    QVERIFY2(values.at(1).value("value").toString().startsWith("2026-03-05 08:15:42.997"),
             qPrintable(dump(reads)));
}

QTEST_GUILESS_MAIN(TestSqlServerWire)
#include "tst_sqlserverwire.moc"
