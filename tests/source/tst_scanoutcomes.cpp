#include "AcquisitionRig.h"
#include "ScriptedPrompt.h"
#include "db/Connections.h"

#include <QtTest>

using namespace tqc;
using namespace tqc::ScanCases;

namespace {

QStringList messageProcedures(const DiagnosticLogs& logs) {
    QStringList procedures;
    for (const MessageRow& row : logs.messageLog().rows())
        procedures << row.procedure;
    return procedures;
}

} // namespace

// What becomes of a sample the scan offers, and what the operator is told: failures left for the
// next scan or held for a retry, canceled samples, samples without a machine or header, a
// relayed SODIM sample still offered, and a scan query or source connection that fails.
class TestScanOutcomes : public QObject {
    Q_OBJECT
private slots:
    void aSampleTheRelayCouldNotWriteIsRetriedNextScan_data();
    void aSampleTheRelayCouldNotWriteIsRetriedNextScan();
    void aSampleFailingForItsDataIsToldOnceAndTriedAgainAfterTheInterval_data();
    void aSampleFailingForItsDataIsToldOnceAndTriedAgainAfterTheInterval();
    void canceledSamples_data();
    void canceledSamples();
    void aSampleWithoutMachineOrHeaderGivesNoBatch_data();
    void aSampleWithoutMachineOrHeaderGivesNoBatch();
    void aRelayedSodimSampleStillOfferedIsReserved_data();
    void aRelayedSodimSampleStillOfferedIsReserved();
    void theCompletionLineQuotesTheNewestBatchShown();
    void aScanQueryThatDoesNotFitTheSourceKeepsTheConnection();
    void anUnknownSourceTypeSendsNoQuery();
    void aLostSourceConnectionIsClosedForTheNextCheckToReopen();
};

enum class Failure { TargetClosed, MachineTableAway, SaveFails, SaveMeetsALock };

void TestScanOutcomes::aSampleTheRelayCouldNotWriteIsRetriedNextScan_data() {
    QTest::addColumn<int>("failure");
    QTest::addColumn<QStringList>("firstScan");
    QTest::addColumn<QString>("loggedBy");
    // SODIM: a sample that is reserved without a batch would be lost.
    QTest::addRow("target closed during the duplicate test")
        << int(Failure::TargetClosed) << QStringList{ScanLine, ScanLines::TargetUnreadable}
        << "CheckDup";
    QTest::addRow("machine table unreadable while reading the sample")
        << int(Failure::MachineTableAway)
        << QStringList{ScanLine, ScanLines::Processing, ScanLines::TargetUnreadable}
        << "MapInspItem";
    QTest::addRow("save failed with its target connection")
        << int(Failure::SaveFails)
        << QStringList{ScanLine, ScanLines::Processing, ScanLines::SaveFailed} << "";
    // Both connections answer, but a lock says nothing about the sample: not held back.
    QTest::addRow("save met a lock, connections fine")
        << int(Failure::SaveMeetsALock)
        << QStringList{ScanLine, ScanLines::Processing, ScanLines::SaveFailed} << "";
}

void TestScanOutcomes::aSampleTheRelayCouldNotWriteIsRetriedNextScan() {
    QFETCH(int, failure);
    QFETCH(QStringList, firstScan);
    QFETCH(QString, loggedBy);
    AcquisitionRig rig("SODIM");
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    QVERIFY(rig.addSample(at("11:50:00")));
    Database& target = rig.target.db();
    const QString away = QStringLiteral("ALTER TABLE xlutMachine RENAME TO xlutMachineAway");
    const QString back = QStringLiteral("ALTER TABLE xlutMachineAway RENAME TO xlutMachine");
    switch (Failure(failure)) {
    case Failure::TargetClosed:
        target.close();
        break;
    case Failure::MachineTableAway:
        QVERIFY(target.exec(away));
        break;
    case Failure::SaveFails:
        rig.nextOutcomes << SaveOutcome::Failed;
        rig.failedSaveClosesTarget = true;
        break;
    case Failure::SaveMeetsALock:
        rig.nextOutcomes << SaveOutcome::FailedForNow;
        break;
    }

    QCOMPARE(rig.scan(), firstScan);
    QCOMPARE(rig.reserved, QList<qint32>{});
    if (!loggedBy.isEmpty())
        QCOMPARE(messageProcedures(rig.logs), QStringList{loggedBy});

    if (!target.isOpen())
        QVERIFY(target.open(rig.target.spec()));
    if (Failure(failure) == Failure::MachineTableAway)
        QVERIFY(target.exec(back));
    QCOMPARE(batchCount(rig), 0);
    QCOMPARE(rig.scan(), QStringList{ScanLine} + completed(1));
    QCOMPARE(rig.savedTimes().last(), QStringLiteral("11:50:00"));
}

enum class Poison { SaveRefused, NulInMachine, LongMachine };

void TestScanOutcomes::aSampleFailingForItsDataIsToldOnceAndTriedAgainAfterTheInterval_data() {
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("poison");
    QTest::addColumn<QString>("told"); // %1: the sample's key
    const QString refused = QStringLiteral("Sample %1 not saved: %2. Next try in 10 minutes");
    QTest::addRow("save failed, both connections fine")
        << int(Engine::Sqlite) << int(Poison::SaveRefused)
        << "Sample %1 failed for a reason in its data (see above). Next try in 10 minutes";
    QTest::addRow("NUL in the machine")
        << int(Engine::Sqlite) << int(Poison::NulInMachine)
        << refused.arg("%1", "the text for kcMachine contains a NUL character");
    QTest::addRow("NUL in the machine, PostgreSQL")
        << int(Engine::Postgres) << int(Poison::NulInMachine)
        << refused.arg("%1", "the text for kcMachine contains a NUL character");
    QTest::addRow("51 characters for a 50-character column, PostgreSQL")
        << int(Engine::Postgres) << int(Poison::LongMachine)
        << refused.arg("%1", "the text for kcMachine has 51 characters, the column holds 50");
}

// Trying such a sample at every scan would only repeat the failure: it is told once, with its
// reason, and tried again once RetryFailedMinutes have passed.
void TestScanOutcomes::aSampleFailingForItsDataIsToldOnceAndTriedAgainAfterTheInterval() {
    QFETCH(int, engine);
    QFETCH(int, poison);
    QFETCH(QString, told);
    if (Engine(engine) == Engine::Postgres)
        TQC_REQUIRE_PG();
    AcquisitionRig rig("SODIM", Engine(engine));
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    QString machine = QStringLiteral("M1");
    if (Poison(poison) == Poison::NulInMachine)
        machine = QStringLiteral("M") + QChar(u'\0') + QStringLiteral("1");
    if (Poison(poison) == Poison::LongMachine)
        machine = QString(51, u'M');
    if (Poison(poison) == Poison::SaveRefused)
        rig.nextOutcomes << SaveOutcome::Failed << SaveOutcome::Failed;
    const auto key = rig.addSample(at("11:50:00"), machine);
    QVERIFY(key);
    const auto scanLine = [&rig]() -> QString {
        return QStringLiteral("Scan for new samples at ") +
               rig.clock.now().toString(QStringLiteral("HH:mm:ss"));
    };

    QCOMPARE(rig.scan(), (QStringList{scanLine(), ScanLines::Processing, told.arg(*key)}));
    rig.clock.advance(9 * 60 * 1000);
    QCOMPARE(rig.scan(), QStringList{scanLine()}); // held back, silently
    rig.clock.advance(60 * 1000);
    QCOMPARE(rig.scan(), (QStringList{scanLine(), ScanLines::Processing})); // failed again
    int toldRows = 0;
    for (const MessageRow& row : rig.logs.messageLog().rows())
        toldRows += row.description == told.arg(*key) ? 1 : 0;
    QCOMPARE(toldRows, 1);
    QCOMPARE(batchCount(rig), 0);

    if (Poison(poison) == Poison::SaveRefused) { // its cause mended, the sample goes through
        rig.clock.advance(10 * 60 * 1000);
        QCOMPARE(rig.scan(), QStringList{scanLine()} + completed(1));
    }
}

void TestScanOutcomes::canceledSamples_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("machine");
    QTest::addColumn<bool>("reserved");
    QTest::addColumn<QStringList>("secondScan");
    // The canceled sample (11:50) comes before a good one (11:55) in the same scan.
    const QStringList offeredAgain{ScanLine, ScanLines::Processing, ScanLines::Canceled,
                                   ScanLines::NoSamples};
    const QStringList leftTheScan{ScanLine, ScanLines::NoSamples};
    QTest::addRow("KC, unknown machine") << "KC"
                                         << "MX" << false << offeredAgain;
    QTest::addRow("KC, machine without default product") << "KC"
                                                         << "M2" << false << offeredAgain;
    QTest::addRow("SODIM, unknown machine") << "SODIM"
                                            << "MX" << true << leftTheScan;
    QTest::addRow("SODIM, machine without default product") << "SODIM"
                                                            << "M2" << true << leftTheScan;
}

void TestScanOutcomes::canceledSamples() {
    QFETCH(QString, type);
    QFETCH(QString, machine);
    QFETCH(bool, reserved);
    QFETCH(QStringList, secondScan);
    AcquisitionRig rig(type);
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    QVERIFY(rig.target.addMachine({.kcMachine = "M2", .kcProductType = 3}));
    const auto canceled = rig.addSample(at("11:50:00"), machine);
    QVERIFY(canceled);
    const auto relayed = rig.addSample(at("11:55:00"));
    QVERIFY(relayed);

    QCOMPARE(rig.scan(),
             (QStringList{ScanLine, ScanLines::Processing, ScanLines::Canceled} + completed(1)));
    QCOMPARE(rig.savedTimes(), QStringList{"11:55:00"});
    QCOMPARE(rig.scan(), secondScan);
    // SODIM: the canceled sample is reserved at once; the relayed one, whose rows the stand-in
    // save leaves free, by the duplicate test of the second scan.
    QCOMPARE(rig.reserved,
             (reserved ? QList<qint32>{canceled->toInt(), relayed->toInt()} : QList<qint32>{}));
    QCOMPARE(rig.saved.size(), 1);
}

void TestScanOutcomes::aSampleWithoutMachineOrHeaderGivesNoBatch_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("machine"); // a null text: no value in the machine column
    QTest::addColumn<bool>("complete");   // NEO: an incomplete batch has no header to relay
    QTest::addColumn<QString>("line");
    QTest::addRow("KC, blank machine") << "KC"
                                       << "  " << true << ScanLines::NoMachine;
    QTest::addRow("KC, no machine value") << "KC" << QString() << true << ScanLines::NoMachine;
    QTest::addRow("SODIM, blank machine") << "SODIM"
                                          << "" << true << ScanLines::NoMachine;
    QTest::addRow("NEO, incomplete batch") << "NEO"
                                           << "M1" << false << ScanLines::NotFound;
}

void TestScanOutcomes::aSampleWithoutMachineOrHeaderGivesNoBatch() {
    QFETCH(QString, type);
    QFETCH(QString, machine);
    QFETCH(bool, complete);
    QFETCH(QString, line);
    AcquisitionRig rig(type);
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    if (complete)
        QVERIFY(rig.addSample(at("11:50:00"), machine));
    else
        QVERIFY(rig.source.addNeoBatch("N1", at("11:50:00"), machine, {}, {.IsComplete = false}));

    // Nothing is written or reserved, and the sample is offered again.
    for (int scan = 0; scan < 2; ++scan)
        QCOMPARE(rig.scan(), (QStringList{ScanLine, ScanLines::Processing, line}));
    QCOMPARE(rig.saved.size(), 0);
    QCOMPARE(rig.reserved, QList<qint32>{});
}

void TestScanOutcomes::aRelayedSodimSampleStillOfferedIsReserved_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("keyless"); // the batch of that second keeps no key
    QTest::addColumn<bool>("reserved");
    QTest::addRow("SODIM, its own batch") << "SODIM" << false << true;
    // Only the time says it was relayed: the sample is left free.
    QTest::addRow("SODIM, a batch of that second without a key") << "SODIM" << true << false;
    QTest::addRow("KC: nothing to reserve") << "KC" << false << false;
}

void TestScanOutcomes::aRelayedSodimSampleStillOfferedIsReserved() {
    QFETCH(QString, type);
    QFETCH(bool, keyless);
    QFETCH(bool, reserved);
    AcquisitionRig rig(type);
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    const auto key = rig.addSample(at("11:50:00"));
    QVERIFY(key);
    // A batch of that second: this sample's, written although the reservation of its rows
    // failed, or one that keeps no key.
    const QVariant batchSourceId = keyless ? QVariant() : QVariant(key->toInt());
    QVERIFY(rig.target.db().exec(
        QStringLiteral(
            "INSERT INTO xdatInspBatch (kcDevice, dtBatchDate, intSourceID) VALUES (?, ?, ?)"),
        {rig.settings.mapping.DeviceCode, QStringLiteral("2024-03-02 11:50:00"), batchSourceId}));

    QCOMPARE(rig.scan(), (QStringList{ScanLine, ScanLines::NoSamples}));
    QCOMPARE(rig.reserved, reserved ? QList<qint32>{key->toInt()} : QList<qint32>{});
    QCOMPARE(rig.scan(),
             (reserved ? QStringList{ScanLine} : QStringList{ScanLine, ScanLines::NoSamples}));
    QCOMPARE(rig.saved.size(), 0);
}

// The history's first row, as the history display shows it: after a batch that validation
// deleted, the newest batch still there.
void TestScanOutcomes::theCompletionLineQuotesTheNewestBatchShown() {
    AcquisitionRig rig("KC");
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    QVERIFY(rig.addSample(at("11:50:00")));
    QVERIFY(rig.addSample(at("11:55:00")));
    rig.nextOutcomes << SaveOutcome::Saved << SaveOutcome::DeletedByValidation;

    QCOMPARE(rig.scan(), QStringList{ScanLine} + completed(1) + completed(1));
    QCOMPARE(rig.savedTimes(), (QStringList{"11:50:00", "11:55:00"}));
    QCOMPARE(rig.history.shownBatchId(), 1);
}

// A source of another type, or one that lost a table: the connection works, so it stays open
// (no OFFLINE, no reconnect at every cycle); the error shows at each scan and is logged once.
void TestScanOutcomes::aScanQueryThatDoesNotFitTheSourceKeepsTheConnection() {
    AcquisitionRig rig("KC");
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    Database& source = rig.source.db();
    QVERIFY(source.exec(QStringLiteral("ALTER TABLE SampleData RENAME TO SampleDataAway")));

    for (int scan = 0; scan < 2; ++scan) {
        const QStringList lines = rig.scan();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), ScanLine);
        QVERIFY2(lines.at(1).startsWith(ScanLines::ScanFailed) &&
                     lines.at(1).contains("SampleData"),
                 qPrintable(lines.at(1)));
    }
    QVERIFY(source.isOpen());
    QCOMPARE(messageProcedures(rig.logs), QStringList{"ScanSource"});

    QVERIFY(source.exec(QStringLiteral("ALTER TABLE SampleDataAway RENAME TO SampleData")));
    QVERIFY(rig.addSample(at("11:50:00")));
    QCOMPARE(rig.scan(), QStringList{ScanLine} + completed(1));
}

void TestScanOutcomes::aLostSourceConnectionIsClosedForTheNextCheckToReopen() {
    TQC_REQUIRE_PG();
    AcquisitionRig rig("KC");
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    PgTestDatabase server;
    QVERIFY2(server.isReady(), qPrintable(server.error()));
    const Settings serverLogin = server.targetSettings();
    rig.settings.connections.dbSourceConnOption = serverLogin.connections.dbConnOption;
    rig.settings.connections.dbSourceServerKind = serverLogin.connections.dbServerKind;
    rig.settings.connections.dbSourceServer = serverLogin.connections.dbServer;
    rig.settings.connections.dbSourceDatabase = serverLogin.connections.dbDatabase;
    rig.settings.connections.dbSourceSAM = QStringLiteral("SSA");
    rig.settings.connections.dbSourceUserID = serverLogin.connections.dbTargetUserID;
    rig.settings.connections.dbSourceUserPassword.clear();
    ScriptedPrompt prompt;
    Connections connections(rig.settings, rig.events, rig.logs, prompt);
    connections.OpenSource();
    Database& source = connections.sourceConnection();
    QVERIFY2(source.isOpen(), qPrintable(source.firstErrorText()));
    ScanHooks hooks;
    hooks.ProcessEvents = nullptr;
    SourceScanner scanner({rig.settings, rig.sourceType, source, rig.target.db(), rig.defaults,
                           rig.mapping, rig.handled, rig.logs, rig.clock},
                          rig.reader, rig.events, hooks);

    // The server ends the session behind the relay's back; the connection object does not know.
    const auto backend = source.queryValue(QStringLiteral("SELECT pg_backend_pid()"));
    QVERIFY(backend);
    Database admin;
    QVERIFY2(admin.open(server.spec()), qPrintable(admin.firstErrorText()));
    QVERIFY(admin.queryValue(QStringLiteral("SELECT pg_terminate_backend(?, 10000)"),
                             {backend->toInt()}));
    admin.close();

    scanner.ScanSource();
    const QStringList lines = rig.events.text().split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.mid(0, 2), (QStringList{ScanLine, SourceErrorPrefix}));
    QVERIFY(!source.isOpen());
    QCOMPARE(messageProcedures(rig.logs), QStringList{"ScanSource"});

    // The next check shows the loss and reopens; the one after finds the source up again.
    connections.checkConnectionsSource();
    QCOMPARE(connections.sourceLabel().text, ConnectionLabel::offline().text);
    QVERIFY(!connections.sourceConnected());
    connections.checkConnectionsSource();
    QVERIFY(connections.sourceConnected());
}

// A source type the program does not know is a settings mistake, said as such: no query is sent,
// the connection stays as it was and nothing reaches the message log.
void TestScanOutcomes::anUnknownSourceTypeSendsNoQuery() {
    AcquisitionRig rig("KC");
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    QVERIFY(rig.addSample(QDateTime(QDate(2024, 3, 2), QTime(11, 59))));
    rig.settings.mapping.dbSourceType = QStringLiteral("BANANA");
    rig.sourceType = SourceType{};
    QCOMPARE(rig.scan(),
             (QStringList{ScanLine, ScanLines::UnknownSourceType.arg(QStringLiteral("BANANA"))}));
    QVERIFY(rig.saved.isEmpty());
    QVERIFY(rig.source.db().isOpen());
    QCOMPARE(rig.logs.messageLog().size(), 0);
}

int runScanOutcomeTests(int argc, char** argv) {
    TestScanOutcomes test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scanoutcomes.moc"
