/*
 * Tests the pick lists behind the options forms and the reset of reserved sample flags.
 * sourceTypeChoices, sourceFieldsOf and sourceFieldHeading are checked as fixed tables.
 * inspectionItemRows, deviceRows and inspItemDescription read a target database prepared by
 * TargetFixture. resetReservedFlags runs against a SODIM source database from SourceFixture, both
 * when every row updates and when an update is refused partway through. runAssignmentListTests
 * runs this class from the shared options test executable.
 */
#include "SourceFixture.h"
#include "TargetFixture.h"
#include "options/AssignmentLists.h"
#include "options/ReservedFlagsReset.h"

#include <QtTest>

using namespace tqc;

class TestAssignmentLists : public QObject {
    Q_OBJECT
private slots:
    void sourceTypesAndTheirMachineColumns();
    void sourceFieldsByType_data();
    void sourceFieldsByType();
    void itemListStartsWithNoAssignment();
    void deviceList();
    void itemDescription_data();
    void itemDescription();
    void resetReleasesEveryReservedSample();
    void resetThatFailsLeavesTheFlags();
};

void TestAssignmentLists::sourceTypesAndTheirMachineColumns() {
    QStringList seen;
    for (const SourceTypeChoice& choice : sourceTypeChoices())
        seen << choice.code + QLatin1Char('=') + choice.machineColumn;
    // The order is fixed, and each source code is paired with the column that names its machine.
    QCOMPARE(seen, (QStringList{"SODIM=MachineCode", "KC=Maker", "QTM=Machine", "NEO=MakerName",
                                "SNUS=Machine"}));
    QCOMPARE(sourceTypeChoices()[1].label,
             QStringLiteral("KC-Borgwaldt (DT Station, OMI Station)"));
}

void TestAssignmentLists::sourceFieldsByType_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("SODIM") << "SODIM" << 15 << "Weight"
                           << "Length";
    QTest::newRow("KC") << "KC" << 6 << "Weight"
                        << "Ovality";
    QTest::newRow("QTM") << "QTM" << 28 << "GW"
                         << "DP";
    QTest::newRow("NEO") << "NEO" << 59 << "DenseEndOffset"
                         << "Ventilation";
    QTest::newRow("SNUS") << "SNUS" << 2 << "Weight"
                          << "PackCount";
    // Type codes match case-sensitively, so lower-case sodim finds no fields.
    QTest::newRow("lower case") << "sodim" << 0 << ""
                                << "";
    QTest::newRow("unknown") << "XRAY" << 0 << ""
                             << "";
}

void TestAssignmentLists::sourceFieldsByType() {
    QFETCH(QString, type);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QStringList fields = sourceFieldsOf(type);
    QCOMPARE(fields.size(), count);
    QCOMPARE(fields.value(0), first);
    QCOMPARE(fields.isEmpty() ? QString() : fields.last(), last);
    // removeDuplicates returns how many it removed, so 0 means each field name appears once.
    QCOMPARE(fields.removeDuplicates(), 0);
    // The heading is built even for an unknown type, with two spaces before the parenthesis.
    QCOMPARE(sourceFieldHeading(type), QStringLiteral("Field Name  (") + type + QLatin1Char(')'));
}

void TestAssignmentLists::itemListStartsWithNoAssignment() {
    TargetFixture target;
    QVERIFY2(target.isReady(), qPrintable(target.error()));
    QVERIFY(target.addInspItemLib(20, "Pressure drop") && target.addInspItemLib(10, "Weight"));
    const QList<PickRow> rows = inspectionItemRows(target.db());
    // The blank-code "No Assignment (Null)" row always comes first, and items follow ordered by
    // code, 10 before 20 although 20 was added first.
    QCOMPARE(rows, (QList<PickRow>{
                       {"", "No Assignment (Null)"}, {"10", "Weight"}, {"20", "Pressure drop"}}));
    QCOMPARE(rowOfCode(rows, "20"), 2);
    // rowOfCode gives the index in the list, so the blank code is 0 and an absent code is -1.
    QCOMPARE(rowOfCode(rows, ""), 0);
    QCOMPARE(rowOfCode(rows, "99"), -1);

    Database closed;
    // An unopened database still yields the no-assignment row alone.
    QCOMPARE(inspectionItemRows(closed), (QList<PickRow>{{"", "No Assignment (Null)"}}));
}

void TestAssignmentLists::deviceList() {
    TargetFixture target;
    QVERIFY2(target.isReady(), qPrintable(target.error()));
    QVERIFY(
        target.db().exec("INSERT INTO xlutDevice (kcDevice, strDeviceDesc) VALUES (?, ?), (?, ?)",
                         {"SOD-2", "Sodimax line 2", "KC-1", "DT station"}));
    // Devices come back ordered by code, KC-1 before SOD-2.
    QCOMPARE(deviceRows(target.db()),
             (QList<PickRow>{{"KC-1", "DT station"}, {"SOD-2", "Sodimax line 2"}}));
}

// Blanks around the code are trimmed; text that is not a whole number matches no item and gives an
// empty description.
void TestAssignmentLists::itemDescription_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("description");
    QTest::newRow("found") << "10"
                           << "Weight";
    QTest::newRow("blanks around") << " 10 "
                                   << "Weight";
    QTest::newRow("no row") << "11"
                            << "";
    QTest::newRow("not a number") << "10 OR 1=1"
                                  << "";
}

void TestAssignmentLists::itemDescription() {
    QFETCH(QString, code);
    QFETCH(QString, description);
    TargetFixture target;
    QVERIFY2(target.isReady(), qPrintable(target.error()));
    QVERIFY(target.addInspItemLib(10, "Weight"));
    QCOMPARE(inspItemDescription(target.db(), code), description);
}

void TestAssignmentLists::resetReleasesEveryReservedSample() {
    SourceFixture source("SODIM");
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    const QDateTime when(QDate(2026, 3, 5), QTime(10, 0));
    const QList<Columns> rods{{{"Weight", 0.7}}, {{"Weight", 0.71}}};
    // Each sample has two rods, and the last argument sets its reserved flag: samples 1 and 2
    // reserved, 3 and 4 not.
    QVERIFY(source.addSodimSample(1, when, {}, rods, true));
    QVERIFY(source.addSodimSample(2, when.addSecs(60), {}, rods, true));
    QVERIFY(source.addSodimSample(3, when.addSecs(120), {}, rods, false));
    QVERIFY(source.addSodimSample(4, when.addSecs(180), {}, rods, false));
    // An instrument file whose flag may be NULL (a copy of the table without its constraints):
    // a NULL flag hides the sample from the scan just as a set one does.
    QVERIFY(source.db().exec("ALTER TABLE QualityTests RENAME TO Kept"));
    // The copy made by CREATE TABLE AS keeps the data but drops the constraints, so the flag can
    // be set to NULL.
    QVERIFY(source.db().exec("CREATE TABLE QualityTests AS SELECT * FROM Kept"));
    QVERIFY(
        source.db().exec("UPDATE QualityTests SET ReservedFlag = NULL WHERE ReservedCounter = 4"));

    const ReservedFlagsResult result = resetReservedFlags(source.db());
    QVERIFY2(result.ok, qPrintable(result.error.description));
    // Released samples are 1, 2 and the NULL-flagged 4; sample 3 was never reserved.
    QCOMPARE(result.releasedSamples, 3);
    QCOMPARE(describe(result), QStringLiteral("Reserved flags reset: 3 samples released."));
    // 4 samples × 2 rods = 8 rows, all now cleared.
    QCOMPARE(
        source.db().queryValue("SELECT COUNT(*) FROM QualityTests WHERE ReservedFlag = 0")->toInt(),
        8);
}

void TestAssignmentLists::resetThatFailsLeavesTheFlags() {
    SourceFixture source("SODIM");
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    const QDateTime when(QDate(2026, 3, 5), QTime(10, 0));
    const QList<Columns> rods{{{"Weight", 0.7}}, {{"Weight", 0.71}}, {{"Weight", 0.72}}};
    QVERIFY(source.addSodimSample(1, when, {}, rods, true));
    // The instrument refuses the change of its second rod, halfway through the rows.
    QVERIFY(source.db().exec("CREATE TRIGGER refuse BEFORE UPDATE ON QualityTests "
                             "WHEN OLD.RodID = 2 BEGIN SELECT RAISE(ABORT, 'rod locked'); END"));

    const ReservedFlagsResult result = resetReservedFlags(source.db());
    QVERIFY(!result.ok);
    // The description begins with the released count, 0, followed by two spaces and the database's
    // error text.
    QVERIFY2(describe(result).startsWith(QStringLiteral("0  ")), qPrintable(describe(result)));
    QVERIFY2(describe(result).contains(QStringLiteral("rod locked")), qPrintable(describe(result)));
    // All three rods keep their flag of 1, so rod 1's change was undone as well.
    QCOMPARE(
        source.db().queryValue("SELECT COUNT(*) FROM QualityTests WHERE ReservedFlag = 1")->toInt(),
        3);
    // The connection is usable afterwards: no transaction left open.
    QVERIFY(source.db().exec("DROP TRIGGER refuse"));
    // With the trigger gone, the same reset succeeds on the same connection.
    QVERIFY(resetReservedFlags(source.db()).ok);
}

// Returns QTest::qExec's status, zero when every test passes, which main adds to the other
// group's.
int runAssignmentListTests(int argc, char** argv) {
    TestAssignmentLists test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_assignmentlists.moc"
