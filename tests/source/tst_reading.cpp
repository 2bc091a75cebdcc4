/*
 * Checks that reading one scanned sample builds one batch record whose machine, product and two
 * user fields come from either the source header or the defaults, one option digit per tag. It
 * also checks that a sample reserved between scan and reading gives NotFound, with nothing saved
 * or reserved. Each case seeds an AcquisitionRig's source database for a type, calls the rig
 * reader's ProcessBatch with a SampleKey, and compares what the rig captured: saved records,
 * reservations and performance log rows.
 */
#include "AcquisitionRig.h"

#include <QtTest>

using namespace tqc;

namespace {

// Its text form, "2024-03-02 11:50:07", is the batch date every expected row carries.
const QDateTime SampleTime(QDate(2024, 3, 2), QTime(11, 50, 7));

// Flattens a saved record in the order of the expected column: key, alternate key, date, machine,
// product, UDF1, UDF2; a NEO record with no integer key shows "0" first.
QStringList fields(const BatchRecord& r) {
    return {QString::number(r.SourceID),
            r.AltSourceID,
            r.dtBatchDate,
            r.kcMachine,
            r.kcProduct,
            r.kcUDF1,
            r.kcUDF2};
}

// The rows of sample reading; the history display's own row ("UpdateDisplay", written only when
// it shows batches) is its tests' business.
QStringList performanceProcedures(const DiagnosticLogs& logs) {
    QStringList procedures;
    // Keeps the log's order, so the comparison also checks the sequence of the reading steps.
    for (const PerformanceRow& row : logs.performanceLog().rows())
        if (row.procedure != QLatin1String("UpdateDisplay"))
            procedures << row.procedure;
    return procedures;
}

} // namespace

class TestSampleReading : public QObject {
    Q_OBJECT
private slots:
    void batchRecordTakesEachTagFromSourceOrDefaults_data();
    void batchRecordTakesEachTagFromSourceOrDefaults();
    void aHeaderGoneSinceTheScanGivesNoBatchAndNoReservation();
};

void TestSampleReading::batchRecordTakesEachTagFromSourceOrDefaults_data() {
    QTest::addColumn<QString>("type");
    // Each character is read with digitValue, so "0111" sets MachineOption to 0 and the other
    // three to 1; in the rows, 1 pairs with the defaults and 0 with the header's values.
    QTest::addColumn<QString>("options"); // MachineOption, ProductOption, UDF1Option, UDF2Option
    QTest::addColumn<QVariantMap>("header");
    QTest::addColumn<QString>("scannedKey"); // as the scan passes it
    QTest::addColumn<QStringList>("expected");

    const QVariantMap kcHeader{
        {"Machine", "M1"}, {"Product", "P9"}, {"Shift", "A"}, {"WorkOrder", "W1"}};
    const QVariantMap otherMachine{
        {"Machine", "M9"}, {"Product", "P9"}, {"Shift", "A"}, {"WorkOrder", "W1"}};
    // Only Machine is present, so with every option at 0 the product and both user fields come out
    // as empty strings.
    const QVariantMap nulls{{"Machine", "M1"}};
    const QString time = QStringLiteral("2024-03-02 11:50:07");
    QTest::addRow("KC, tags from the defaults")
        << "KC"
        << "1111" << otherMachine << "101" << QStringList{"101", "", time, "M1", "P1", "U1", "U2"};
    QTest::addRow("KC, tags from the source")
        << "KC"
        << "0000" << kcHeader << "101" << QStringList{"101", "", time, "M1", "P9", "A", "W1"};
    QTest::addRow("KC, null source tags")
        << "KC"
        << "0000" << nulls << "101" << QStringList{"101", "", time, "M1", "", "", ""};
    // The key is passed in braces, yet the expected AltSourceID is "N'1" without them; machine
    // option 0 takes M1 from the stored batch.
    QTest::addRow("NEO, key in braces with an apostrophe")
        << "NEO"
        << "0111" << QVariantMap{} << "{N'1}"
        << QStringList{"0", "N'1", time, "M1", "P1", "U1", "U2"};
}

void TestSampleReading::batchRecordTakesEachTagFromSourceOrDefaults() {
    QFETCH(QString, type);
    QFETCH(QString, options);
    QFETCH(QVariantMap, header);
    QFETCH(QString, scannedKey);
    QFETCH(QStringList, expected);
    AcquisitionRig rig(type);
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    Settings& s = rig.settings;
    s.mapping.MachineOption = qint16(options.at(0).digitValue());
    s.mapping.ProductOption = qint16(options.at(1).digitValue());
    s.mapping.UDF1Option = qint16(options.at(2).digitValue());
    s.mapping.UDF2Option = qint16(options.at(3).digitValue());
    s.mapping.ProductField = QStringLiteral("Product");
    s.mapping.UDF1Field = QStringLiteral("Shift");
    s.mapping.UDF2Field = QStringLiteral("WorkOrder");
    rig.defaults.DefaultMachine = QStringLiteral("M1");
    rig.defaults.DefaultProduct = QStringLiteral("P1");
    rig.defaults.DefaultUDF1 = QStringLiteral("U1");
    rig.defaults.DefaultUDF2 = QStringLiteral("U2");

    // Integer-keyed types fill SourceID, NEO fills AltSourceID with the text exactly as scanned.
    SampleKey key;
    if (type == QLatin1String("NEO")) {
        QVERIFY(rig.source.addNeoBatch("N'1", SampleTime, "M1", {}));
        key.AltSourceID = scannedKey;
    } else {
        QVERIFY(rig.source.addKcSample(101, SampleTime, header, {{{"Weight", 0.7}}}));
        key.SourceID = scannedKey.toInt();
    }

    const ProcessedSample processed = rig.reader.ProcessBatch(key, SampleTime);
    QCOMPARE(int(processed.outcome), int(SampleOutcome::Completed));
    QCOMPARE(rig.saved.size(), 1);
    QCOMPARE(fields(rig.saved.first()), expected);
    // The sample's machine is now the current machine, as the selection dialog shows it.
    QCOMPARE(rig.defaults.DefaultMachine, QStringLiteral("M1"));
    // Five numbered step rows, then the summary row, in exactly this order.
    QCOMPARE(performanceProcedures(rig.logs),
             (QStringList{"Process Batch - 001", "Process Batch - 002", "Process Batch - 003",
                          "Process Batch - 004", "Process Batch - 005", "ProcessBatch"}));
}

void TestSampleReading::aHeaderGoneSinceTheScanGivesNoBatchAndNoReservation() {
    // Reserved between the scan and the reading, with a machine that would be canceled.
    AcquisitionRig rig("SODIM");
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    // Stored already reserved, so by reading time it counts as gone rather than as a sample to
    // cancel for its machine.
    QVERIFY(rig.source.addSodimSample(7, SampleTime, {{"Machine", "MX"}}, {{{"Weight", 0.7}}},
                                      /*reserved=*/true));

    // SourceID 7 with an empty alternate key.
    const ProcessedSample processed = rig.reader.ProcessBatch({7, {}}, SampleTime);
    QCOMPARE(int(processed.outcome), int(SampleOutcome::NotFound));
    QCOMPARE(rig.saved.size(), 0);
    QCOMPARE(rig.reserved, QList<qint32>{});
}

// Runs the class with the given arguments; QTest::qExec returns zero only when every test passed.
int runSampleReadingTests(int argc, char** argv) {
    TestSampleReading test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reading.moc"
