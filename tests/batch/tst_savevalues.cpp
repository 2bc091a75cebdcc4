/*
 * Qt Test cases that save one sample through the fixture's BatchSaver and then read the target
 * tables to check what was stored: individual values in xdatInspBatchIndv, statistics in
 * xdatInspBatchStat, batch fields in xdatInspBatch, the run in xdatMachineRun, plus message-log
 * and event text. Each case opens a fixture for a source type and engine, maps source columns to
 * items with map, adds a sample to the source, saves the record made by record for it, and
 * compares. Data functions repeat some cases per database engine; the rest run on SQLite alone.
 */
#include "SaveFixture.h"

#include <QtTest>

using namespace tqc;
using namespace tqc::SaveCases;

// What a save stores of a sample: its individual values, statistics and tags.
class TestSaveValues : public QObject {
    Q_OBJECT
private slots:
    void valueRoundedByItemFormat_data();
    void valueRoundedByItemFormat();
    void failedFormatLookUpFailsSave();
    void neoSourceIdAndCounters_data();
    void neoSourceIdAndCounters();
    void statisticsRows_data();
    void statisticsRows();
    void itemsWithoutValues_data();
    void itemsWithoutValues();
    void unknownProductWithNothingMeasured_data();
    void unknownProductWithNothingMeasured();
    void valuesThatAreNotNumbersAreLeftOut_data();
    void valuesThatAreNotNumbersAreLeftOut();
    void failedStatisticsAreLoggedByTheirModule();
    void itemMappedTwiceGetsOneStatisticsRow();
    void tagsStoredExactly();
};

void TestSaveValues::valueRoundedByItemFormat_data() {
    addEngineColumn();
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("conv");
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("stored");
    for (const char* engine : {"sqlite", "postgresql", "postgresql odbc"}) {
        QTest::addRow("%s two decimals", engine) << engine << 12.3456 << "1"
                                                 << "0.00" << 12.35;
        QTest::addRow("%s factor 0 means 1", engine) << engine << 2.5 << "0"
                                                     << "0.00" << 2.5;
        QTest::addRow("%s converted, one decimal", engine) << engine << 0.71234 << "1000"
                                                           << "0.0" << 712.3;
        QTest::addRow("%s no format: 0.00", engine) << engine << 1.005 << "1"
                                                    << "" << 1.01;
    }
}

void TestSaveValues::valueRoundedByItemFormat() {
    QFETCH(double, value);
    QFETCH(QString, conv);
    QFETCH(QString, format);
    QFETCH(double, stored);
    QFETCH(QString, engine);
    OPEN_FIXTURE(f, "KC", engine);
    f.map(1, "Weight", 1, conv, format);
    QVERIFY(f.source.addKcSample(1, at("2024-03-05 14:22:10"), {}, rods("Weight", {value})));

    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:22:10")), SaveOutcome::Saved);

    // The value row and the statistics mean are both expected rounded. With a single value the
    // mean is that value, so 12.3456 must appear as 12.35 in both tables.
    QCOMPARE(f.targetValue("SELECT InspValue FROM xdatInspBatchIndv").toDouble(), stored);
    QCOMPARE(f.targetValue("SELECT ynExclude FROM xdatInspBatchIndv").toInt(), 0);
    QCOMPARE(f.targetValue("SELECT Mean FROM xdatInspBatchStat").toDouble(), stored);
}

// An unreadable item table is not "no format": rounding by "0.00" would lose the third decimal.

void TestSaveValues::failedFormatLookUpFailsSave() {
    // Format "0.000" would keep 0.9125's third decimal. Renaming the item table makes the format
    // lookup fail before anything is written.
    OPEN_FIXTURE(f, "KC", QString("sqlite"));
    f.map(1, "Weight", 1, "1", "0.000");
    QVERIFY(f.source.addKcSample(1, at("2024-03-05 14:22:10"), {}, rods("Weight", {0.9125})));
    QVERIFY(f.targetExec("ALTER TABLE xlutInspItem RENAME TO xlutInspItemMoved"));

    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:22:10")), SaveOutcome::Failed);

    // No batch and no value rows: the failure stops the whole save. The event text has to name the
    // table that could not be read.
    QCOMPARE(f.targetCount("xdatInspBatch"), 0);
    QCOMPARE(f.targetCount("xdatInspBatchIndv"), 0);
    QVERIFY2(f.events.text().contains("xlutInspItem"), qPrintable(f.events.text()));
}

// The NEO batch's intSourceID is the clock's time of saving read as an integer hhmmss. For
// 09:05:07 the text "090507" becomes 90507.
void TestSaveValues::neoSourceIdAndCounters_data() {
    QTest::addColumn<QTime>("savedAt");
    QTest::addColumn<int>("intSourceID");
    QTest::newRow("afternoon") << QTime(14, 30, 5) << 143005;
    QTest::newRow("leading zero dropped") << QTime(9, 5, 7) << 90507;
}

void TestSaveValues::neoSourceIdAndCounters() {
    QFETCH(QTime, savedAt);
    QFETCH(int, intSourceID);
    OPEN_FIXTURE(f, "NEO", QString("sqlite"));
    f.map(1, "Length", 1, "1", "0.0");
    // Results stored out of their time order: the counter follows Created.
    QVERIFY(f.source.addNeoBatch("B-0001", at("2024-03-05 08:00:00"), "M7",
                                 {{{"Length", 70.2}, {"Created", at("2024-03-05 08:00:20")}},
                                  {{"Length", 70.1}, {"Created", at("2024-03-05 08:00:10")}},
                                  {{"Length", 70.3}, {"Created", at("2024-03-05 08:00:30")}}}));
    // The clock is set so intSourceID is predictable. The record's SourceID is 0, and the batch is
    // found in the source by AltSourceID.
    f.clock.setNow(QDateTime(QDate(2024, 3, 5), savedAt));
    BatchRecord batch = f.record(0, "2024-03-05 08:00:00");
    batch.AltSourceID = "B-0001";

    QCOMPARE(f.saver.SaveNewBatch(batch), SaveOutcome::Saved);

    QCOMPARE(f.targetValue("SELECT intSourceID FROM xdatInspBatch").toInt(), intSourceID);
    const auto values = f.target.db().query(
        "SELECT InspCounter, InspValue FROM xdatInspBatchIndv ORDER BY InspCounter");
    QVERIFY(values);
    QCOMPARE(values->size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(values->at(i).value(0).toInt(), i + 1);
        QCOMPARE(values->at(i).value(1).toDouble(), 70.1 + 0.1 * i);
    }
}

void TestSaveValues::statisticsRows_data() {
    addEngineRows();
}

void TestSaveValues::statisticsRows() {
    QFETCH(QString, engine);
    OPEN_FIXTURE(f, "KC", engine);
    f.map(1, "Weight", 1);
    QVERIFY(
        f.source.addKcSample(1, at("2024-03-05 14:22:10"), {}, rods("Weight", {10.1, 10.3, 10.2})));

    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:22:10")), SaveOutcome::Saved);

    const auto rows =
        f.target.db().query("SELECT kcInspItem, Minimum, Maximum, Mean, SD, CoV, Rng, "
                            "intSize FROM xdatInspBatchStat");
    QVERIFY(rows);
    QCOMPARE(rows->size(), 1);
    const QSqlRecord& stats = rows->first();
    QCOMPARE(stats.value(0).toInt(), 1);
    // Worked figures for 10.1, 10.3 and 10.2: mean 10.2. Squared deviations sum to 0.02, divided
    // by n − 1 = 2 gives 0.01, so SD 0.1. CoV is 0.1 / 10.2 × 100 = 0.9804, expected as 0.98, so
    // stored statistics are rounded to two decimals. Range is 0.2.
    const QList<double> expected{10.10, 10.30, 10.20, 0.10, 0.98, 0.20};
    for (int column = 1; column <= 6; ++column)
        QCOMPARE(stats.value(column).toDouble(), expected[column - 1]);
    QCOMPARE(stats.value(7).toInt(), 3);
    QCOMPARE(f.targetValue("SELECT intBatchSize FROM xdatInspBatch").toInt(), 3);
}

void TestSaveValues::itemsWithoutValues_data() {
    // Each row gives how many of the three rods carry a value per item. It also gives the items
    // expected in the statistics table, the batch size, and ExType. The third field's limit 84.15
    // is crossed only by its third rod, 84.0 + 0.2.
    QTest::addColumn<QList<int>>("counts"); // values of mapping rows 1..3 (Weight, Circ., Length)
    QTest::addColumn<QList<int>>("statItems");
    QTest::addColumn<QVariant>("batchSize"); // null: not written
    QTest::addColumn<int>("exType");         // Length has MaxH 84.15; validation excludes
    QTest::newRow("every item measured")
        << QList<int>{3, 3, 3} << QList<int>{1, 2, 3} << QVariant(3) << 1;
    QTest::newRow("middle item not measured: the last is still checked")
        << QList<int>{3, 0, 3} << QList<int>{1, 3} << QVariant(3) << 1;
    // Batch size is the count of the last item that has values: {3, 2, 0} gives 2, not 3 or 0.
    QTest::newRow("last item not measured: size of the last with values")
        << QList<int>{3, 2, 0} << QList<int>{1, 2} << QVariant(2) << 0;
    // The third field has two values, 84.0 and 84.1, both under 84.15, so validation does not
    // exclude it.
    QTest::newRow("first item not measured")
        << QList<int>{0, 3, 2} << QList<int>{2, 3} << QVariant(2) << 0;
    QTest::newRow("nothing measured: no size")
        << QList<int>{0, 0, 0} << QList<int>{} << QVariant() << 0;
}

// A measure the instrument did not take (NULL in every row) must not hide the items after it.

void TestSaveValues::itemsWithoutValues() {
    QFETCH(QList<int>, counts);
    QFETCH(QList<int>, statItems);
    QFETCH(QVariant, batchSize);
    QFETCH(int, exType);
    OPEN_FIXTURE(f, "KC", QString("sqlite"));
    const QStringList fields{"Weight", "Size", "PD"};
    const QList<double> first{0.9, 24.5, 84.0};
    for (int row = 0; row < 3; ++row)
        f.map(row + 1, fields[row], qint16(row + 1));
    f.mapping[2].mapping.MaxH = "84.15";
    f.settings.mapping.ValidationMode = 2;
    QList<Columns> rows(3);
    for (int rod = 0; rod < 3; ++rod)
        for (int item = 0; item < 3; ++item)
            rows[rod].insert(fields[item],
                             rod < counts[item] ? QVariant(first[item] + 0.1 * rod) : QVariant());
    QVERIFY(f.source.addKcSample(1, at("2024-03-05 14:22:10"), {}, rows));

    // Saved and Excluded are both accepted, because ExType differs between rows.
    QVERIFY(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:22:10")) != SaveOutcome::Failed);

    const auto stats =
        f.target.db().query("SELECT kcInspItem, intSize FROM xdatInspBatchStat ORDER BY 1");
    QVERIFY(stats);
    QList<int> items;
    for (const QSqlRecord& row : *stats) {
        items << row.value(0).toInt();
        // Each statistics row's intSize must equal that item's count of values; item numbers start
        // at 1.
        QCOMPARE(row.value(1).toInt(), counts[row.value(0).toInt() - 1]);
    }
    QCOMPARE(items, statItems);
    const QVariant size = f.targetValue("SELECT intBatchSize FROM xdatInspBatch");
    QCOMPARE(size.isNull(), batchSize.isNull());
    if (!batchSize.isNull())
        QCOMPARE(size.toInt(), batchSize.toInt());
    QCOMPARE(f.targetValue("SELECT ExType FROM xdatInspBatch").toInt(), exType);
}

void TestSaveValues::unknownProductWithNothingMeasured_data() {
    addEngineRows();
}

// Profile 0, no size and no statistics, and the run still counts the batch.

void TestSaveValues::unknownProductWithNothingMeasured() {
    QFETCH(QString, engine);
    OPEN_FIXTURE(f, "KC", engine);
    f.map(1, "Weight", 1);
    // One rod whose only mapped column is null, so nothing is measured. The product is absent from
    // the product table.
    QVERIFY(f.source.addKcSample(1, at("2024-03-05 14:22:10"), {}, {{{"Weight", QVariant()}}}));
    BatchRecord batch = f.record(1, "2024-03-05 14:22:10");
    batch.kcProduct = "NOT-LISTED";

    QCOMPARE(f.saver.SaveNewBatch(batch), SaveOutcome::Saved);

    // An unlisted product gives profile 0 on both the batch and the run. The run's sample count
    // still rises to 1.
    QCOMPARE(f.targetValue("SELECT kcProfile FROM xdatInspBatch").toInt(), 0);
    QVERIFY(f.targetValue("SELECT intBatchSize FROM xdatInspBatch").isNull());
    QCOMPARE(f.targetCount("xdatInspBatchIndv"), 0);
    QCOMPARE(f.targetCount("xdatInspBatchStat"), 0);
    QCOMPARE(f.targetValue("SELECT kcProfile FROM xdatMachineRun").toInt(), 0);
    QCOMPARE(f.targetValue("SELECT intSamples FROM xdatMachineRun").toInt(), 1);
}

void TestSaveValues::valuesThatAreNotNumbersAreLeftOut_data() {
    // Text mapped as item 2, one entry per rod. "inf" and "nan" read as doubles but are not
    // finite, so they are left out like "B".
    QTest::addColumn<QStringList>("workOrders"); // the text mapped as item 2, rod by rod
    QTest::addColumn<QList<double>>("stored");
    QTest::addColumn<int>("leftOut");
    QTest::newRow("numbers only") << QStringList{"2.5", "2.6", "2.7"}
                                  << QList<double>{2.5, 2.6, 2.7} << 0;
    QTest::newRow("one text among numbers")
        << QStringList{"2.5", "B", "2.7"} << QList<double>{2.5, 2.7} << 1;
    QTest::newRow("not finite") << QStringList{"inf", "2.6", "nan"} << QList<double>{2.6} << 2;
    QTest::newRow("nothing but text") << QStringList{"A", "B", "C"} << QList<double>{} << 3;
}

// A value that is not a number is left out with a message-log row; the rest of the sample is

// saved and its rows are taken, so it is not offered and failed again at every scan.

void TestSaveValues::valuesThatAreNotNumbersAreLeftOut() {
    QFETCH(QStringList, workOrders);
    QFETCH(QList<double>, stored);
    QFETCH(int, leftOut);
    OPEN_FIXTURE(f, "SODIM", QString("sqlite"));
    f.logs.setEnabled(true);
    f.map(1, "Weight", 1);
    f.map(2, "WorkOrder", 2);
    QList<Columns> rows;
    for (qsizetype rod = 0; rod < workOrders.size(); ++rod)
        rows.append({{"Weight", 0.9}, {"WorkOrder", workOrders[rod]}});
    // Weight is 0.9 on every rod, so item 1 keeps three value rows whatever item 2 holds.
    QVERIFY(f.source.addSodimSample(5, at("2024-03-05 14:22:10"), {}, rows));

    QCOMPARE(f.saver.SaveNewBatch(f.record(5, "2024-03-05 14:22:10")), SaveOutcome::Saved);

    const auto values = f.target.db().query(
        "SELECT InspValue FROM xdatInspBatchIndv WHERE kcInspItem = 2 ORDER BY InspCounter");
    QVERIFY(values);
    QList<double> saved;
    for (const QSqlRecord& row : *values)
        saved << row.value(0).toDouble();
    QCOMPARE(saved, stored);
    QCOMPARE(f.targetCount("xdatInspBatchIndv WHERE kcInspItem = 1"), 3);
    // Item 2 gets a statistics row only when at least one of its values was kept.
    QCOMPARE(f.targetCount("xdatInspBatchStat WHERE kcInspItem = 2"), stored.isEmpty() ? 0 : 1);
    QCOMPARE(f.sourceValue("SELECT COUNT(*) FROM QualityTests WHERE ReservedFlag = 0").toInt(), 0);
    // One message-log row per left-out value, each naming the column. The event text reports the
    // batch id and the count, and only when something was left out.
    QCOMPARE(f.logs.messageLog().size(), leftOut);
    for (const MessageRow& row : f.logs.messageLog().rows()) {
        QCOMPARE(row.procedure, "SaveNewBatch");
        QVERIFY2(row.description.contains("in column \"WorkOrder\""), qPrintable(row.description));
    }
    QCOMPARE(f.events.text().contains(QString("Batch %1 saved without %2 value(s) that are not "
                                              "numbers (column WorkOrder)")
                                          .arg(f.saver.lastSavedBatchId())
                                          .arg(leftOut)),
             leftOut > 0);
}

void TestSaveValues::failedStatisticsAreLoggedByTheirModule() {
    OPEN_FIXTURE(f, "KC", QString("sqlite"));
    f.logs.setEnabled(true);
    f.map(1, "Weight", 1);
    QVERIFY(f.source.addKcSample(1, at("2024-03-05 14:22:10"), {}, rods("Weight", {0.9})));
    // The trigger makes the statistics insert fail inside the save. The save must fail, and the
    // single message-log row must be attributed to Module CalcBatchStats with the database's error
    // text.
    QVERIFY(f.targetExec("CREATE TRIGGER refuse_stats BEFORE INSERT ON xdatInspBatchStat "
                         "BEGIN SELECT RAISE(ABORT, 'statistics refused'); END"));

    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:22:10")), SaveOutcome::Failed);

    QCOMPARE(f.logs.messageLog().size(), 1);
    const MessageRow& row = f.logs.messageLog().rows().first();
    QCOMPARE(row.form, "Module");
    QCOMPARE(row.procedure, "CalcBatchStats");
    QVERIFY2(row.description.contains("statistics refused"), qPrintable(row.description));
}

void TestSaveValues::itemMappedTwiceGetsOneStatisticsRow() {
    OPEN_FIXTURE(f, "KC", QString("sqlite"));
    f.map(1, "Weight", 1);
    // The copy sends the Size column to the same item as Weight. Only two value rows and one
    // statistics row are expected, and the mean 1.0 = (0.9 + 1.1) / 2 shows they are the Weight
    // values, not 84.0 and 84.1.
    f.mapping[1] = f.mapping[0];
    f.mapping[1].mapping.Field = "Size";
    QVERIFY(f.source.addKcSample(
        1, at("2024-03-05 14:22:10"), {},
        {{{"Weight", 0.9}, {"Size", 84.0}}, {{"Weight", 1.1}, {"Size", 84.1}}}));

    QCOMPARE(f.saver.SaveNewBatch(f.record(1, "2024-03-05 14:22:10")), SaveOutcome::Saved);

    QCOMPARE(f.targetCount("xdatInspBatchIndv"), 2);
    QCOMPARE(f.targetCount("xdatInspBatchStat"), 1);
    QCOMPARE(f.targetValue("SELECT Mean FROM xdatInspBatchStat").toDouble(), 1.0);
    QCOMPARE(f.targetValue("SELECT intBatchSize FROM xdatInspBatch").toInt(), 2);
}

void TestSaveValues::tagsStoredExactly() {
    OPEN_FIXTURE(f, "KC", QString("sqlite"));
    f.map(1, "Weight", 1);
    // Device, machine, product and UDF2 carry quotes and statement text. Each must be read back
    // unchanged, and the run table must still hold its row afterwards.
    f.settings.mapping.DeviceCode = "Lab's QTM";
    f.settings.mapping.ValidationMode = 1;
    f.mapping[0].mapping.MaxH = "1";
    // The product named with a quote is listed with profile 44, which the batch is expected to
    // take.
    QVERIFY(f.target.addProduct("P'1", 1, 44));
    QVERIFY(f.source.addKcSample(1, at("2024-03-05 14:00:00"), {}, rods("Weight", {0.9})));
    QVERIFY(f.source.addKcSample(2, at("2024-03-05 14:10:00"), {}, rods("Weight", {1.2})));
    BatchRecord batch = f.record(1, "2024-03-05 14:00:00");
    batch.kcMachine = "O'Neil 7";
    batch.kcProduct = "P'1";
    batch.kcUDF1 = QString(); // no tag: stored as '', not NULL
    batch.kcUDF2 = "x'); DELETE FROM xdatMachineRun; --";

    QCOMPARE(f.saver.SaveNewBatch(batch), SaveOutcome::Saved);
    const QVariantList key{f.saver.lastSavedBatchId()};
    QCOMPARE(
        f.targetValue("SELECT kcDevice FROM xdatInspBatch WHERE kcInspBatch = ?", key).toString(),
        "Lab's QTM");
    QCOMPARE(
        f.targetValue("SELECT kcUDF2 FROM xdatInspBatch WHERE kcInspBatch = ?", key).toString(),
        batch.kcUDF2);
    QCOMPARE(
        f.targetValue("SELECT kcProfile FROM xdatInspBatch WHERE kcInspBatch = ?", key).toInt(),
        44);

    batch.SourceID = 2;
    batch.dtBatchDate = "2024-03-05 14:10:00";
    // Sample 2's 1.2 exceeds MaxH 1 under validation mode 1, so it is deleted. The run keeps a
    // count of 1 and takes the device code as strSource. The audit details join machine, product
    // and device without separators.
    QCOMPARE(f.saver.SaveNewBatch(batch), SaveOutcome::DeletedByValidation);
    QCOMPARE(f.targetCount("xdatMachineRun"), 1);
    QCOMPARE(f.targetValue("SELECT strSource FROM xdatMachineRun").toString(), "Lab's QTM");
    QCOMPARE(f.targetValue("SELECT intSamples FROM xdatMachineRun").toInt(), 1);
    QCOMPARE(f.targetValue("SELECT strDetails FROM xlogStartup").toString(),
             "Machine: O'Neil 7Product: P'1Device: Lab's QTM    Validation Parameters "
             "Exceeded:  Weight(Max > 1)");
}

// Returns QTest::qExec's result, which is nonzero when any case failed.
int runSaveValueTests(int argc, char** argv) {
    TestSaveValues test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savevalues.moc"
