/*
 * Runs a Qt test suite that checks one batch save from a source database into a target database,
 * and what is left when part of that save fails. Each test opens a fixture for a source type
 * ("SODIM" or "KC") and an engine, maps source columns, adds samples to the source, calls
 * SaveNewBatch on a record, and then inspects target row counts, source reservation flags, the
 * event text and the message and performance logs. Failures are forced by creating triggers on
 * target or source tables before the save. Data functions add one row per engine, so most cases
 * run against both sqlite and postgresql.
 */
#include "SaveFixture.h"
#include "source/SourceQueries.h"

#include <QtTest>

using namespace tqc;
using namespace tqc::SaveCases;

// A save is all or nothing: failures inside it leave nothing, the source rows of a saved SODIM
// sample are taken, and the message log names the save's steps.
class TestSaveFailures : public QObject {
    Q_OBJECT
private slots:
    void sodimRowsReservedAfterSave();
    void setReservedFlagMarksWholeSample();
    void failureInsideSaveLeavesNothing_data();
    void failureInsideSaveLeavesNothing();
    void insertWithoutKeyFailsSave_data();
    void insertWithoutKeyFailsSave();
    void sampleBeforeStorableDatesIsADataFault_data();
    void sampleBeforeStorableDatesIsADataFault();
    void reservationFailureAfterCommitIsReported();
    void stepRowsLabelled_data();
    void stepRowsLabelled();
};

// Saving sample 123 must flag all three of its rods with ReservedCounter 123 and leave sample 124
// alone.
void TestSaveFailures::sodimRowsReservedAfterSave() {
    OPEN_FIXTURE(f, "SODIM", QString("sqlite"));
    f.map(1, "Weight", 1);
    QVERIFY(f.source.addSodimSample(123, at("2024-03-05 14:22:10"), {},
                                    rods("Weight", {0.9, 0.91, 0.92})));
    QVERIFY(
        f.source.addSodimSample(124, at("2024-03-05 14:25:00"), {}, rods("Weight", {0.8, 0.81})));

    QCOMPARE(f.saver.SaveNewBatch(f.record(123, "2024-03-05 14:22:10")), SaveOutcome::Saved);

    QCOMPARE(f.sourceValue("SELECT COUNT(*) FROM QualityTests WHERE ReservedCounter = 123 AND "
                           "ReservedFlag = 1")
                 .toInt(),
             3);
    // A total of three flagged rows overall shows that no row of sample 124 was flagged.
    QCOMPARE(f.sourceValue("SELECT COUNT(*) FROM QualityTests WHERE ReservedFlag = 1").toInt(), 3);
    // The source scan leaves out reserved rows, so only sample 124 comes back, as one row.
    const SourceQuery scan = scanQuery(f.type, f.source.db().dialect());
    const auto samples = f.source.db().query(scan.sql, scan.values);
    QVERIFY(samples);
    QCOMPARE(samples->size(), 1);
    QCOMPARE(samples->first().value("ReservedCounter").toInt(), 124);
}

void TestSaveFailures::setReservedFlagMarksWholeSample() {
    OPEN_FIXTURE(f, "SODIM", QString("sqlite"));
    QVERIFY(f.source.addSodimSample(123, at("2024-03-05 14:22:10"), {},
                                    rods("Weight", {0.9, 0.91, 0.92})));
    QVERIFY(f.source.addSodimSample(124, at("2024-03-05 14:25:00"), {}, rods("Weight", {0.8})));
    // Flags the rows with RodID 2 beforehand, so the call below meets rows that are already
    // flagged.
    QVERIFY(f.sourceExec("UPDATE QualityTests SET ReservedFlag = 1 WHERE RodID = 2"));

    QVERIFY(f.saver.setReservedFlag(123));
    // A counter with no rows still makes the call return true.
    QVERIFY(f.saver.setReservedFlag(999)); // no rows: nothing changes

    QCOMPARE(f.sourceValue("SELECT COUNT(*) FROM QualityTests WHERE ReservedFlag = 1").toInt(), 3);
    QCOMPARE(
        f.sourceValue("SELECT ReservedFlag FROM QualityTests WHERE ReservedCounter = 124").toInt(),
        0);
}

void TestSaveFailures::failureInsideSaveLeavesNothing_data() {
    addEngineRows();
}

void TestSaveFailures::failureInsideSaveLeavesNothing() {
    QFETCH(QString, engine);
    OPEN_FIXTURE(f, "SODIM", engine);
    f.settings.misc.DebugWindow = true;
    f.logs.setEnabled(true);
    f.map(1, "Weight", 1);
    f.map(2, "Length", 2);
    // Every rod gets both mapped columns, so each rod gives two values: three rods give six and
    // four rods give eight.
    const auto weighedAndMeasured = [](const QList<double>& weights) {
        QList<Columns> rows = rods("Weight", weights);
        for (Columns& row : rows)
            row.insert("Length", 84.0);
        return rows;
    };
    QVERIFY(f.source.addSodimSample(1, at("2024-03-05 14:00:00"), {},
                                    weighedAndMeasured({0.9, 0.91, 0.92})));
    QVERIFY(f.source.addSodimSample(2, at("2024-03-05 14:22:10"), {},
                                    weighedAndMeasured({0.8, 0.81, 0.82, 0.83})));
    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:00:00")), SaveOutcome::Saved);

    // The target refuses the seventh value of a batch: sample 1 has six, sample 2 eight.
    if (engine == "sqlite") {
        // The count is taken before the new row goes in, so inserts pass while the batch holds
        // zero to five values and the seventh insert meets a count of six and aborts. Sample 1 was
        // saved before the trigger existed, so only sample 2 meets it.
        QVERIFY(f.targetExec("CREATE TRIGGER refuse_seventh BEFORE INSERT ON xdatInspBatchIndv "
                             "WHEN (SELECT COUNT(*) FROM xdatInspBatchIndv "
                             "WHERE kcInspBatch = NEW.kcInspBatch) >= 6 "
                             "BEGIN SELECT RAISE(ABORT, 'seventh value refused'); END"));
    } else {
        // PostgreSQL needs a trigger function before the trigger can call it.
        QVERIFY(f.targetExec("CREATE FUNCTION refuse_seventh() RETURNS trigger AS $$ BEGIN "
                             "IF (SELECT COUNT(*) FROM xdatInspBatchIndv "
                             "WHERE kcInspBatch = NEW.kcInspBatch) >= 6 THEN "
                             "RAISE EXCEPTION 'seventh value refused'; END IF; RETURN NEW; "
                             "END $$ LANGUAGE plpgsql"));
        QVERIFY(f.targetExec("CREATE TRIGGER refuse_seventh BEFORE INSERT ON xdatInspBatchIndv "
                             "FOR EACH ROW EXECUTE FUNCTION refuse_seventh()"));
    }
    const BatchRecord second = f.record(2, "2024-03-05 14:22:10");
    QCOMPARE(f.saver.SaveNewBatch(second), SaveOutcome::Failed);

    // Every target count still matches sample 1 alone, so the first six values of sample 2, and
    // its batch and run update, were rolled back along with the refused seventh.
    QCOMPARE(f.targetCount("xdatInspBatch"), 1);
    QCOMPARE(f.targetCount("xdatMachineRun"), 1);
    QCOMPARE(f.targetValue("SELECT intSamples FROM xdatMachineRun").toInt(), 1);
    QCOMPARE(stamp(f.targetValue("SELECT dtLast FROM xdatMachineRun")), "2024-03-05 14:00:00");
    QCOMPARE(f.targetCount("xdatInspBatchIndv"), 6);
    QCOMPARE(f.targetCount("xdatInspBatchStat"), 2);
    // None of the four source rows of sample 2 is reserved after the failed save.
    QCOMPARE(f.sourceValue("SELECT COUNT(*) FROM QualityTests WHERE ReservedCounter = 2 "
                           "AND ReservedFlag = 0")
                 .toInt(),
             4);
    QVERIFY2(f.events.text().contains("Sample 2 failed, nothing saved: "),
             qPrintable(f.events.text()));
    QVERIFY(f.events.text().contains("seventh value refused"));
    QCOMPARE(f.logs.messageLog().size(), 1);
    QCOMPARE(f.logs.messageLog().rows().first().form, "frmMain");
    // PostgreSQL writes the last values with the statistics and the recount, in one statement.
    QCOMPARE(f.logs.messageLog().rows().first().procedure,
             engine == "sqlite" ? "SaveIndv" : "SaveNewBatch");

    // Once the cause is gone the same sample is saved whole.
    QVERIFY(f.targetExec("DROP TRIGGER refuse_seventh" +
                         QString(engine == "sqlite" ? "" : " ON xdatInspBatchIndv")));
    // The same record is saved again after the trigger is dropped. An intSamples of 2 shows that
    // the run now counts both samples.
    QCOMPARE(f.saver.SaveNewBatch(second), SaveOutcome::Saved);
    QCOMPARE(f.targetCount("xdatInspBatch"), 2);
    QCOMPARE(f.targetValue("SELECT intSamples FROM xdatMachineRun").toInt(), 2);
    QCOMPARE(f.targetCount("xdatInspBatchIndv WHERE kcInspBatch = ?", {f.saver.lastSavedBatchId()}),
             8);
    QCOMPARE(f.targetCount("xdatInspBatchStat WHERE kcInspBatch = ?", {f.saver.lastSavedBatchId()}),
             2);
    // All seven source rows, three from sample 1 and four from sample 2, are reserved at the end.
    QCOMPARE(f.sourceValue("SELECT COUNT(*) FROM QualityTests WHERE ReservedFlag = 0").toInt(), 0);
}

// Gives four rows: each engine paired with each of the two tables whose insert returns a generated
// key.
void TestSaveFailures::insertWithoutKeyFailsSave_data() {
    addEngineColumn();
    QTest::addColumn<QString>("table");
    for (const char* engine : {"sqlite", "postgresql"})
        for (const char* table : {"xdatMachineRun", "xdatInspBatch"})
            QTest::addRow("%s %s", engine, table) << engine << table;
}

// An insert that a trigger silently drops returns no key: the save must not go on under key 0.

void TestSaveFailures::insertWithoutKeyFailsSave() {
    QFETCH(QString, engine);
    QFETCH(QString, table);
    OPEN_FIXTURE(f, "KC", engine);
    f.map(1, "Weight", 1);
    QVERIFY(f.source.addKcSample(1, at("2024-03-05 14:22:10"), {}, rods("Weight", {0.9, 0.91})));
    if (engine == "sqlite") {
        // In sqlite, RAISE(IGNORE) skips the insert without an error. In PostgreSQL, a BEFORE row
        // trigger that returns NULL does the same, so the statement succeeds but yields no key.
        QVERIFY(f.targetExec(QString("CREATE TRIGGER drop_row BEFORE INSERT ON %1 "
                                     "BEGIN SELECT RAISE(IGNORE); END")
                                 .arg(table)));
    } else {
        QVERIFY(f.targetExec("CREATE FUNCTION drop_row() RETURNS trigger AS $$ BEGIN "
                             "RETURN NULL; END $$ LANGUAGE plpgsql"));
        QVERIFY(f.targetExec(QString("CREATE TRIGGER drop_row BEFORE INSERT ON %1 "
                                     "FOR EACH ROW EXECUTE FUNCTION drop_row()")
                                 .arg(table)));
    }

    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:22:10")), SaveOutcome::Failed);

    // No batch id is kept and all four target tables stay empty, whichever of the two inserts lost
    // its key.
    QCOMPARE(f.saver.lastSavedBatchId(), 0);
    for (const char* written :
         {"xdatMachineRun", "xdatInspBatch", "xdatInspBatchIndv", "xdatInspBatchStat"})
        QCOMPARE(f.targetCount(written), 0);
    QVERIFY2(f.events.text().contains("No generated key returned for " + table),
             qPrintable(f.events.text()));
}

// Two boundary rows per engine: the last second of 1752 must fail and the first second of 1753
// must save.
void TestSaveFailures::sampleBeforeStorableDatesIsADataFault_data() {
    addEngineColumn();
    QTest::addColumn<QString>("time");
    QTest::addColumn<SaveOutcome>("outcome");
    for (const char* engine : {"sqlite", "postgresql"}) {
        QTest::addRow("%s 1752-12-31", engine)
            << engine << "1752-12-31 23:59:59" << SaveOutcome::Failed;
        QTest::addRow("%s 1753-01-01", engine)
            << engine << "1753-01-01 00:00:00" << SaveOutcome::Saved;
    }
}

// SQL Server refuses a date before 1753 at every try: such a sample is held back as a fault of
// its own, not retried as if the connection had failed, and nothing of it is written.
void TestSaveFailures::sampleBeforeStorableDatesIsADataFault() {
    QFETCH(QString, engine);
    QFETCH(QString, time);
    QFETCH(SaveOutcome, outcome);
    OPEN_FIXTURE(f, "KC", engine);
    f.map(1, "Weight", 1);
    QVERIFY(f.source.addKcSample(1, at(time), {}, rods("Weight", {0.9, 0.91})));

    // Neither local engine refuses old dates, so a Failed outcome here comes from the saver's own
    // date check.
    QCOMPARE(f.saver.SaveNewBatch(f.record(1, time)), outcome);

    const bool saved = outcome == SaveOutcome::Saved;
    QCOMPARE(f.targetCount("xdatInspBatch"), saved ? 1 : 0);
    QCOMPARE(f.targetCount("xdatMachineRun"), saved ? 1 : 0);
    // The message is checked only for the failing row, because a saved sample leaves no such text.
    if (!saved)
        QVERIFY2(f.events.text().contains("is before 1753-01-01, the earliest date"),
                 qPrintable(f.events.text()));
}

// The source trigger aborts every update, so the reservation step fails only after the target has
// taken the batch.
void TestSaveFailures::reservationFailureAfterCommitIsReported() {
    OPEN_FIXTURE(f, "SODIM", QString("sqlite"));
    f.map(1, "Weight", 1);
    QVERIFY(f.source.addSodimSample(7, at("2024-03-05 14:22:10"), {}, rods("Weight", {0.9, 0.91})));
    QVERIFY(f.sourceExec("CREATE TRIGGER station_locked BEFORE UPDATE ON QualityTests "
                         "BEGIN SELECT RAISE(ABORT, 'station busy'); END"));

    // The outcome is still Saved. The batch stays in the target, both source rows stay unflagged,
    // and the event names both the batch id and the sample.
    QCOMPARE(f.saver.SaveNewBatch(f.record(7, "2024-03-05 14:22:10")), SaveOutcome::Saved);

    QCOMPARE(f.targetCount("xdatInspBatch"), 1);
    QCOMPARE(f.sourceValue("SELECT COUNT(*) FROM QualityTests WHERE ReservedFlag = 0").toInt(), 2);
    QVERIFY2(f.events.text().contains(
                 QString("Batch %1 saved, but the source rows of sample 7 could not be marked as "
                         "taken: ")
                     .arg(f.saver.lastSavedBatchId())),
             qPrintable(f.events.text()));
}

// Both modes must give the same list of labels, so validation neither adds nor renames performance
// rows.
void TestSaveFailures::stepRowsLabelled_data() {
    QTest::addColumn<int>("validationMode");
    QTest::newRow("validation off") << 0;
    QTest::newRow("validation on") << 2;
}

void TestSaveFailures::stepRowsLabelled() {
    QFETCH(int, validationMode);
    OPEN_FIXTURE(f, "KC", QString("sqlite"));
    // Debug output is turned on here, in line with the other test that reads the logs.
    f.settings.misc.DebugWindow = true;
    f.settings.mapping.ValidationMode = qint16(validationMode);
    f.map(1, "Weight", 1);
    QVERIFY(f.source.addKcSample(1, at("2024-03-05 14:22:10"), {}, rods("Weight", {0.9, 0.91})));

    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:22:10")), SaveOutcome::Saved);

    QStringList labels;
    for (const PerformanceRow& row : f.logs.performanceLog().rows()) {
        // Only the closing total row, labelled with the bare procedure name, carries the form
        // "frmMain"; every step row carries the other form label.
        QCOMPARE(row.form, row.procedure == "SaveNewBatch" ? "frmMain" : " Travenor QC");
        labels << row.procedure;
    }
    // Pads the step to three digits with zeros: step 7 gives "SaveNewBatch - 007" and step 12
    // gives "SaveNewBatch - 012".
    const auto label = [](int step) {
        return QString("SaveNewBatch - %1").arg(step, 3, 10, QChar('0'));
    };
    // In the order of the save's account: each value's three steps in turn, after the rows.
    QStringList expected;
    // Two rods with one mapped column give two values, so the list holds 9 + 2 × 3 + 4 + 1 = 20
    // labels.
    for (int step = 1; step <= 9; ++step)
        expected << label(step);
    for (int value = 0; value < 2; ++value)
        expected << "SaveIndv - 001"
                 << "SaveIndv - 002"
                 << "SaveIndv - 003";
    for (int step = 10; step <= 13; ++step)
        expected << label(step);
    expected << "SaveNewBatch";
    QCOMPARE(labels, expected);
}

// Entry point for an outside runner; it returns the result of QTest::qExec for this suite.
int runSaveFailureTests(int argc, char** argv) {
    TestSaveFailures test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savefailures.moc"
