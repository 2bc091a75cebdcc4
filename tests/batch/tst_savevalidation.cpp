#include "SaveFixture.h"

#include <QSqlDriver>
#include <QtTest>

#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tqc;
using namespace tqc::SaveCases;

namespace {

// The validation test's samples: 1 passes, 2 exceeds Weight's average and maximum limits.
void addValidationSamples(SaveFixture& f, int mode) {
    f.map(1, "Weight", 1);
    f.mapping[0].mapping.AvgH = "0.95";
    f.mapping[0].mapping.MaxH = "1.05";
    f.settings.mapping.ValidationMode = qint16(mode);
    QVERIFY(f.source.addKcSample(1, at("2024-03-05 14:00:00"), {}, rods("Weight", {0.90, 0.91})));
    QVERIFY(
        f.source.addKcSample(2, at("2024-03-05 14:22:10"), {}, rods("Weight", {0.97, 1.20, 1.00})));
}

const QDateTime OverLimitSample(QDate(2024, 3, 5), QTime(14, 22, 10));
const SampleKey OverLimitKey{2, {}};

// A plant database whose values and statistics refer to their batch by a foreign key, enforced.
// SQLite cannot add one to a table: the empty child tables are made again with it.
bool addChildForeignKeys(SaveFixture& f, const QString& engine) {
    const QString reference =
        QStringLiteral("FOREIGN KEY (kcInspBatch) REFERENCES xdatInspBatch (kcInspBatch)");
    for (const QString table : {"xdatInspBatchIndv", "xdatInspBatchStat"}) {
        if (engine != "sqlite") {
            if (!f.targetExec(QStringLiteral("ALTER TABLE %1 ADD %2").arg(table, reference)))
                return false;
            continue;
        }
        QString create =
            f.targetValue("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?",
                          {table})
                .toString();
        create.insert(create.lastIndexOf(u')'), QStringLiteral(", ") + reference);
        if (!f.targetExec("DROP TABLE " + table) || !f.targetExec(create))
            return false;
    }
    return engine != "sqlite" || f.targetExec("PRAGMA foreign_keys = ON");
}

// Where a relay process dies during a save that validation deletes.
enum class KillPoint {
    AtCommit,    // the transaction never commits
    AfterCommit, // it committed; the program never learns so
};

// The SQLite handle of this process's connection to `file`, other than those of `earlier`
// (connection names): the fixture's own connection to the file is inherited by the fork.
sqlite3* sqliteHandleOf(const QString& file, const QStringList& earlier) {
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (earlier.contains(name))
            continue;
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.driverName() == "QSQLITE" && db.databaseName().contains(file)) {
            const QVariant handle = db.driver()->handle();
            if (qstrcmp(handle.typeName(), "sqlite3*") == 0)
                return *static_cast<sqlite3* const*>(handle.constData());
        }
    }
    return nullptr;
}

// A relay process of its own (forked), with connections, saver and handled samples file of its
// own, saving `batch` and killed by SIGKILL at `point`. True when it died so.
bool saveKilled(SaveFixture& f, const BatchRecord& batch, const QString& handledFile,
                KillPoint point) {
    const pid_t child = fork();
    if (child == 0) {
        const QStringList inherited = QSqlDatabase::connectionNames();
        Database target;
        Database source;
        sqlite3* handle = nullptr;
        if (target.open(f.target.spec()) && source.open(f.source.spec()))
            handle = sqliteHandleOf(f.target.spec().databaseName, inherited);
        if (!handle)
            _exit(2);
        if (point == KillPoint::AtCommit)
            sqlite3_commit_hook(
                handle, [](void*) { return raise(SIGKILL); }, nullptr);
        else // called once the commit is in the write-ahead log
            sqlite3_wal_hook(
                handle, [](void*, sqlite3*, const char*, int) { return raise(SIGKILL); }, nullptr);
        HandledSamples handled;
        handled.useFile(handledFile);
        EventBox events;
        DiagnosticLogs logs(f.clock);
        BatchSaver saver(f.settings, f.mapping, target, source, f.type, f.defaults, handled, events,
                         logs, f.workstation, f.clock);
        saver.SaveNewBatch(batch);
        _exit(3); // not killed
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}

} // namespace

// Validation inside the save: a batch over its limits is excluded or deleted with an audit row,
// and a deleted sample stays handled through failures, restarts and a kill.
class TestSaveValidation : public QObject {
    Q_OBJECT
private slots:
    void validationOutcome_data();
    void validationOutcome();
    void failureAfterValidationDeleteLeavesNothing_data();
    void failureAfterValidationDeleteLeavesNothing();
    void validationDeleteHonoursForeignKeys_data();
    void validationDeleteHonoursForeignKeys();
    void deletedSampleStaysHandledAfterRestart();
    void theFileTellsWhichSamplesOfASecondWereDeleted_data();
    void theFileTellsWhichSamplesOfASecondWereDeleted();
    void validationDeleteSurvivesKill();
};

void TestSaveValidation::validationOutcome_data() {
    addEngineColumn();
    QTest::addColumn<int>("mode");
    QTest::addColumn<SaveOutcome>("outcome");
    QTest::addColumn<bool>("batchKept");
    QTest::addColumn<int>("exType");
    QTest::addColumn<QString>("comments");
    QTest::addColumn<int>("auditRows");
    QTest::addColumn<int>("runSamples");
    const QString exceeded =
        "Validation Parameters Exceeded:  Weight(Avg > 0.95) Weight(Max > 1.05)";
    for (const char* engine : {"sqlite", "postgresql", "postgresql odbc"}) {
        QTest::addRow("%s off: kept and counted", engine)
            << engine << 0 << SaveOutcome::Saved << true << 0 << QString() << 0 << 2;
        QTest::addRow("%s delete", engine)
            << engine << 1 << SaveOutcome::DeletedByValidation << false << 0 << QString() << 1 << 1;
        QTest::addRow("%s exclude", engine)
            << engine << 2 << SaveOutcome::Excluded << true << 1 << exceeded << 0 << 1;
    }
}

void TestSaveValidation::validationOutcome() {
    QFETCH(int, mode);
    QFETCH(SaveOutcome, outcome);
    QFETCH(bool, batchKept);
    QFETCH(int, exType);
    QFETCH(QString, comments);
    QFETCH(int, auditRows);
    QFETCH(int, runSamples);
    QFETCH(QString, engine);
    OPEN_FIXTURE(f, "KC", engine);
    addValidationSamples(f, mode);
    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:00:00")), SaveOutcome::Saved);

    QCOMPARE(f.saver.SaveNewBatch(f.record(2, "2024-03-05 14:22:10")), outcome);

    const qint32 batch = f.saver.lastSavedBatchId();
    const QVariantList key{batch};
    QCOMPARE(f.targetCount("xdatInspBatch WHERE kcInspBatch = ?", key), batchKept ? 1 : 0);
    QCOMPARE(f.targetCount("xdatInspBatchIndv WHERE kcInspBatch = ?", key), batchKept ? 3 : 0);
    QCOMPARE(f.targetCount("xdatInspBatchStat WHERE kcInspBatch = ?", key), batchKept ? 1 : 0);
    if (batchKept) {
        QCOMPARE(
            f.targetValue("SELECT ExType FROM xdatInspBatch WHERE kcInspBatch = ?", key).toInt(),
            exType);
        QCOMPARE(f.targetValue("SELECT strComments FROM xdatInspBatch WHERE kcInspBatch = ?", key)
                     .toString(),
                 comments);
        QCOMPARE(f.targetValue("SELECT strModifier FROM xdatInspBatch WHERE kcInspBatch = ?", key)
                     .toString(),
                 QString(exType == 1 ? "Travenor QC" : ""));
    }
    QCOMPARE(f.targetCount("xlogStartup"), auditRows);
    if (auditRows) {
        const auto audit =
            f.target.db().query("SELECT dtDateTime, strWorkstation, strWinLogin, "
                                "strLevel, kcInspBatch, strDetails FROM xlogStartup");
        QVERIFY(audit);
        const QSqlRecord& row = audit->first();
        QCOMPARE(stamp(row.value(0)), "2024-03-05 14:30:05");
        QCOMPARE(row.value(1).toString(), "LAB-PC-3");
        QCOMPARE(row.value(2).toString(), "qcuser");
        QCOMPARE(row.value(3).toString(), "Travenor QC (auto)");
        QCOMPARE(row.value(4).toInt(), batch);
        QCOMPARE(row.value(5).toString(),
                 "Machine: M7Product: P1Device: DEV1    Validation Parameters Exceeded:  "
                 "Weight(Avg > 0.95) Weight(Max > 1.05)");
    }
    QCOMPARE(f.targetValue("SELECT intSamples FROM xdatMachineRun").toInt(), runSamples);
    // Only a deleted batch is remembered: the duplicate test cannot find it any more.
    QCOMPARE(f.handled.contains(OverLimitSample, OverLimitKey), mode == 1);
}

void TestSaveValidation::failureAfterValidationDeleteLeavesNothing_data() {
    addEngineColumn();
    QTest::addColumn<QString>("refusedStep"); // the table the failure is injected into
    QTest::addColumn<QString>("loggedAs");    // the message log's form and procedure
    for (const char* engine : {"sqlite", "postgresql"}) {
        QTest::addRow("%s audit row", engine) << engine << "xlogStartup"
                                              << "Module LogEventDelete";
        QTest::addRow("%s run count after the audit", engine) << engine << "xdatMachineRun"
                                                              << "frmMain SaveNewBatch";
    }
}

void TestSaveValidation::failureAfterValidationDeleteLeavesNothing() {
    QFETCH(QString, engine);
    QFETCH(QString, refusedStep);
    QFETCH(QString, loggedAs);
    OPEN_FIXTURE(f, "KC", engine);
    f.logs.setEnabled(true);
    QTemporaryDir folder;
    QVERIFY(f.handled.useFile(folder.filePath("HandledSamples.txt")));
    addValidationSamples(f, 1);
    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:00:00")), SaveOutcome::Saved);

    // The audit insert, or the run's recount that follows it, fails inside the transaction.
    const QString event = refusedStep == "xlogStartup" ? "INSERT" : "UPDATE OF intSamples";
    if (engine == "sqlite") {
        QVERIFY(f.targetExec(QString("CREATE TRIGGER refuse BEFORE %1 ON %2 "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                 .arg(event, refusedStep)));
    } else {
        QVERIFY(f.targetExec("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN "
                             "RAISE EXCEPTION 'refused'; END $$ LANGUAGE plpgsql"));
        QVERIFY(f.targetExec(QString("CREATE TRIGGER refuse BEFORE %1 ON %2 "
                                     "FOR EACH ROW EXECUTE FUNCTION refuse()")
                                 .arg(event, refusedStep)));
    }
    QCOMPARE(f.saver.SaveNewBatch(f.record(2, "2024-03-05 14:22:10")), SaveOutcome::Failed);

    QCOMPARE(f.targetCount("xdatInspBatch"), 1);
    QCOMPARE(f.targetCount("xdatInspBatchIndv"), 2);
    QCOMPARE(f.targetCount("xlogStartup"), 0);
    QCOMPARE(f.targetValue("SELECT intSamples FROM xdatMachineRun").toInt(), 1);
    QVERIFY(f.saver.validationSummary().isEmpty());
    const QList<MessageRow> logged = f.logs.messageLog().rows();
    QVERIFY(!logged.isEmpty());
    QCOMPARE(logged.last().form + ' ' + logged.last().procedure, loggedAs);
    QVERIFY(!f.handled.contains(OverLimitSample, OverLimitKey));
    HandledSamples restarted;
    QVERIFY(restarted.useFile(f.handled.filePath()));
    QVERIFY(!restarted.contains(OverLimitSample, OverLimitKey));

    // Once the cause is gone the sample is deleted and audited once, together.
    QVERIFY(f.targetExec("DROP TRIGGER refuse" +
                         (engine == "sqlite" ? QString() : " ON " + refusedStep)));
    QCOMPARE(f.saver.SaveNewBatch(f.record(2, "2024-03-05 14:22:10")),
             SaveOutcome::DeletedByValidation);
    QCOMPARE(f.targetCount("xdatInspBatch"), 1);
    QCOMPARE(f.targetCount("xlogStartup WHERE kcInspBatch = ?", {f.saver.lastSavedBatchId()}), 1);
    QVERIFY2(f.isReady(), qPrintable(f.error()));
}

void TestSaveValidation::validationDeleteHonoursForeignKeys_data() {
    addEngineRows();
}

void TestSaveValidation::validationDeleteHonoursForeignKeys() {
    QFETCH(QString, engine);
    OPEN_FIXTURE(f, "KC", engine);
    QVERIFY2(addChildForeignKeys(f, engine), qPrintable(f.error()));
    addValidationSamples(f, 1);
    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:00:00")), SaveOutcome::Saved);

    QCOMPARE(f.saver.SaveNewBatch(f.record(2, "2024-03-05 14:22:10")),
             SaveOutcome::DeletedByValidation);
    const QVariantList key{f.saver.lastSavedBatchId()};
    QCOMPARE(f.targetCount("xdatInspBatch WHERE kcInspBatch = ?", key), 0);
    QCOMPARE(f.targetCount("xdatInspBatchIndv WHERE kcInspBatch = ?", key), 0);
    QCOMPARE(f.targetCount("xdatInspBatchStat WHERE kcInspBatch = ?", key), 0);
    QCOMPARE(f.targetCount("xlogStartup WHERE kcInspBatch = ?", key), 1);
    // The keys were in force: a value of the deleted batch is refused.
    QVERIFY(!f.target.db().exec("INSERT INTO xdatInspBatchIndv (kcInspBatch, kcInspItem, "
                                "InspCounter, InspValue) VALUES (?, 1, 1, 1.0)",
                                key));
    QVERIFY2(f.isReady(), qPrintable(f.error()));
}

void TestSaveValidation::deletedSampleStaysHandledAfterRestart() {
    OPEN_FIXTURE(f, "KC", QString("sqlite"));
    QTemporaryDir folder;
    const QString file = folder.filePath("HandledSamples.txt");
    QVERIFY(f.handled.useFile(file));
    addValidationSamples(f, 1);
    QCOMPARE(f.saver.SaveNewBatch(f.record(2, "2024-03-05 14:22:10")),
             SaveOutcome::DeletedByValidation);

    HandledSamples restarted;
    QVERIFY(restarted.useFile(file));
    QVERIFY(restarted.contains(OverLimitSample, OverLimitKey));
    // Aged out, it is forgotten in the file as well.
    restarted.forgetBefore(OverLimitSample.addSecs(1));
    HandledSamples again;
    QVERIFY(again.useFile(file));
    QVERIFY(!again.contains(OverLimitSample, OverLimitKey));

    // A pending line cut short by a crash would name another batch: it is left out.
    QFile torn(file);
    QVERIFY(torn.open(QIODevice::WriteOnly));
    torn.write("100\n200 45");
    torn.close();
    HandledSamples afterCrash;
    QVERIFY(afterCrash.useFile(file));
    QVERIFY(afterCrash.contains(QDateTime::fromSecsSinceEpoch(100), {}));
    QVERIFY(!afterCrash.contains(QDateTime::fromSecsSinceEpoch(200), {}));
}

void TestSaveValidation::theFileTellsWhichSamplesOfASecondWereDeleted_data() {
    // A file line, then the sample probed: its key, "text" for the text key "{A 1}".
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("pending");
    QTest::newRow("deleted: this key") << QByteArray("100 key 7\n") << "7" << true << false;
    QTest::newRow("deleted: another key") << QByteArray("100 key 7\n") << "8" << false << false;
    // The save records a text key without its braces; the scan probes it as the source spells it.
    QTest::newRow("deleted: a text key, probed with its braces")
        << QByteArray("100 text A%201\n") << "text" << true << false;
    QTest::newRow("deleted: a number key, not the text")
        << QByteArray("100 key 7\n") << "text" << false << false;
    QTest::newRow("pending: this key") << QByteArray("100 key 7 batch 45\n") << "7" << true << true;
    QTest::newRow("pending: another key")
        << QByteArray("100 key 7 batch 45\n") << "8" << false << false;
    // Lines of earlier versions name the second alone: every sample of it stays held.
    QTest::newRow("earlier version: deleted") << QByteArray("100\n") << "8" << true << false;
    QTest::newRow("earlier version: pending") << QByteArray("100 45\n") << "8" << true << true;
    QTest::newRow("unknown form") << QByteArray("100 key 7 45\n") << "7" << false << false;
}

void TestSaveValidation::theFileTellsWhichSamplesOfASecondWereDeleted() {
    QFETCH(QByteArray, line);
    QFETCH(QString, probe);
    QFETCH(bool, held);
    QFETCH(bool, pending);
    QTemporaryDir folder;
    const QString file = folder.filePath("HandledSamples.txt");
    QFile written(file);
    QVERIFY(written.open(QIODevice::WriteOnly) && written.write(line) == line.size());
    written.close();
    const SampleKey key = probe == "text" ? SampleKey{0, "{A 1}"} : SampleKey{probe.toInt(), {}};
    const QDateTime time = QDateTime::fromSecsSinceEpoch(100);

    HandledSamples handled;
    QVERIFY(handled.useFile(file));
    QCOMPARE(handled.contains(time, key), held);
    QCOMPARE(handled.isPending(time, key), pending);
    QCOMPARE(handled.contains(time.addSecs(1), key), false);

    // Written back (a deletion of another second forgotten) and read again, it says the same.
    handled.confirm(QDateTime::fromSecsSinceEpoch(50), {9, {}});
    handled.forgetBefore(QDateTime::fromSecsSinceEpoch(60));
    HandledSamples reread;
    QVERIFY(reread.useFile(file));
    QCOMPARE(reread.contains(time, key), held);
    QCOMPARE(reread.isPending(time, key), pending);
}

void TestSaveValidation::validationDeleteSurvivesKill() {
    // Killed at the commit and right after it, in turn: each over-limit sample ends deleted with
    // exactly one audit row once the restarted relay has settled what the killed one left.
    OPEN_FIXTURE(f, "KC", QString("sqlite"));
    QVERIFY(f.targetExec("PRAGMA journal_mode=WAL")); // for the hook after the commit
    QTemporaryDir folder;
    const QString file = folder.filePath("HandledSamples.txt");
    addValidationSamples(f, 1);
    constexpr int Kills = 20;
    for (int kill = 0; kill < Kills; ++kill) {
        const QDateTime time = OverLimitSample.addSecs(kill);
        const qint32 key = 100 + kill;
        QVERIFY(f.source.addKcSample(key, time, {}, rods("Weight", {0.97, 1.20, 1.00})));
        const BatchRecord batch = f.record(key, time.toString("yyyy-MM-dd HH:mm:ss"));
        const KillPoint point = kill % 2 ? KillPoint::AfterCommit : KillPoint::AtCommit;
        QVERIFY2(saveKilled(f, batch, file, point), "the relay process was not killed");

        // The restart: the file as the killed process left it, settled against the target.
        QVERIFY(f.handled.useFile(file));
        QVERIFY(f.handled.contains(time, {key, {}})); // held back until settled
        QVERIFY(f.handled.settlePending(f.target.db()));
        QCOMPARE(f.handled.contains(time, {key, {}}), point == KillPoint::AfterCommit);
        if (!f.handled.contains(time, {key, {}}))
            QCOMPARE(f.saver.SaveNewBatch(batch), SaveOutcome::DeletedByValidation);
        QCOMPARE(f.targetCount("xdatInspBatch WHERE intSourceID = ?", {key}), 0);
        QCOMPARE(f.targetCount("xlogStartup"), kill + 1);
    }
    HandledSamples restarted;
    QVERIFY(restarted.useFile(file));
    QVERIFY(!restarted.hasPending());
    for (int kill = 0; kill < Kills; ++kill)
        QVERIFY(restarted.contains(OverLimitSample.addSecs(kill), {100 + kill, {}}));
    QVERIFY2(f.isReady(), qPrintable(f.error()));
}

int runSaveValidationTests(int argc, char** argv) {
    TestSaveValidation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savevalidation.moc"
