#include "TargetFixture.h"
#include "control/SelectionQueries.h"

#include <QtTest>

using namespace tqc;

using Entries = QList<SelectionEntry>;

// Two machine types, machines of type 1 only, two product types, and batches that used UDF
// values (one without any).
class TestSelection : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void preselection_data();
    void preselection();
    void listsInOrder_data();
    void listsInOrder();
    void saveSysDefault_data();
    void saveSysDefault();

private:
    std::unique_ptr<TargetFixture> m_target;
};

void TestSelection::init() {
    m_target = std::make_unique<TargetFixture>();
    QVERIFY2(m_target->isReady(), qPrintable(m_target->error()));
    QVERIFY(m_target->addMachineType(2, "Packer") && m_target->addMachineType(1, "Maker"));
    QVERIFY(m_target->addMachine({.kcMachine = "M2", .kcMachineType = 1, .strMachineDesc = "B"}));
    QVERIFY(m_target->addMachine({.kcMachine = "M1", .kcMachineType = 1, .strMachineDesc = "A"}));
    QVERIFY(m_target->addProductType(7, "Filter") && m_target->addProductType(3, "Plain"));
    QVERIFY(m_target->addProduct("P9", 7, 0, "Nine") && m_target->addProduct("P3", 3, 0, "Three"));
    for (const auto& [udf1, udf2] : {std::pair{"WO-1", "X"}, {"WO-3", "X"}, {"WO-1", ""}})
        QVERIFY(m_target->db().exec("INSERT INTO xdatInspBatch (kcUDF1, kcUDF2) VALUES (?, ?)",
                                    {QString(udf1), *udf2 ? QVariant(udf2) : QVariant()}));
}

void TestSelection::cleanup() {
    m_target.reset();
}

void TestSelection::preselection_data() {
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("row");
    QTest::newRow("found") << QStringList{"1", "2", "3"} << "2" << 1;
    QTest::newRow("gone: the first") << QStringList{"1", "2"} << "9" << 0;
    QTest::newRow("blank: the first") << QStringList{"1"} << "" << 0;
    QTest::newRow("empty list") << QStringList{} << "1" << -1;
}

void TestSelection::preselection() {
    QFETCH(QStringList, codes);
    QFETCH(QString, current);
    QFETCH(int, row);
    Entries entries;
    for (const QString& code : codes)
        entries.append({code, {}});
    QCOMPARE(preselectedRow(entries, current), row);
}

void TestSelection::listsInOrder_data() {
    QTest::addColumn<SelectionKind>("kind");
    QTest::addColumn<QString>("typeCode");
    QTest::addColumn<Entries>("types");
    QTest::addColumn<Entries>("values");
    QTest::newRow("machines of type 1")
        << SelectionKind::Machine << "1" << Entries{{"1", "Maker"}, {"2", "Packer"}}
        << Entries{{"M1", "A"}, {"M2", "B"}};
    QTest::newRow("machines of an empty type")
        << SelectionKind::Machine << "2" << Entries{{"1", "Maker"}, {"2", "Packer"}} << Entries{};
    QTest::newRow("a type code is bound, never spliced")
        << SelectionKind::Machine << "1 OR 1=1" << Entries{{"1", "Maker"}, {"2", "Packer"}}
        << Entries{};
    QTest::newRow("products of type 7")
        << SelectionKind::Product << "7" << Entries{{"3", "Plain"}, {"7", "Filter"}}
        << Entries{{"P9", "Nine"}};
    QTest::newRow("UDF1 distinct, highest first")
        << SelectionKind::UDF1 << "" << Entries{} << Entries{{"WO-3", ""}, {"WO-1", ""}};
    QTest::newRow("UDF2 without nulls")
        << SelectionKind::UDF2 << "" << Entries{} << Entries{{"X", ""}};
}

void TestSelection::listsInOrder() {
    QFETCH(SelectionKind, kind);
    QFETCH(QString, typeCode);
    QFETCH(Entries, types);
    QFETCH(Entries, values);
    SelectionQueries queries(m_target->db());
    QCOMPARE(queries.selectionTypes(kind), types);
    QCOMPARE(queries.selectionValues(kind, typeCode), values);
}

void TestSelection::saveSysDefault_data() {
    QTest::addColumn<SelectionKind>("kind");
    QTest::addColumn<QString>("machine");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("column");
    QTest::newRow("product") << SelectionKind::Product << "M1" << true << "kcProduct";
    QTest::newRow("UDF1") << SelectionKind::UDF1 << "M1" << true << "kcUDF1";
    QTest::newRow("UDF2") << SelectionKind::UDF2 << "M1" << true << "kcUDF2";
    QTest::newRow("no machine row") << SelectionKind::UDF1 << "M9" << false << "kcUDF1";
    QTest::newRow("a quote is only data")
        << SelectionKind::UDF1 << "M1' OR '1'='1" << false << "kcUDF1";
}

void TestSelection::saveSysDefault() {
    QFETCH(SelectionKind, kind);
    QFETCH(QString, machine);
    QFETCH(bool, written);
    QFETCH(QString, column);
    SelectionQueries queries(m_target->db());
    QCOMPARE(queries.SaveSysDefault(kind, machine, "P9"), written);

    const auto rows =
        m_target->db().query("SELECT kcMachine, kcProduct, kcProductType, kcUDF1, kcUDF2 FROM "
                             "xlutMachine ORDER BY kcMachine");
    QVERIFY(rows && rows->size() == 2);
    QCOMPARE(rows->at(0).value(column).toString(), written ? QString("P9") : QString());
    QCOMPARE(rows->at(1).value(column).toString(), QString()); // M2 is never touched
    // The product P9 is of type 7; the machine keeps its own type 1, which its mappings use.
    QCOMPARE(rows->at(0).value("kcProductType").toInt(), 1);
}

QTEST_GUILESS_MAIN(TestSelection)
#include "tst_selection.moc"
