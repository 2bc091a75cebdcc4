/*
 * Tests the batch-default helpers against a rig's seeded target. MapInspItem resolves a mapping
 * row's library item for the machine's product type. GetSysDefaults loads a machine's defaults or
 * cancels the sample. SetSecurity turns the tag options into field and button states. The first
 * two run once on SQLite and once on PostgreSQL when a server is configured; each row builds its
 * own rig, adjusts settings and defaults, and may close the target to make it unreadable.
 * SetSecurity needs no database and is checked through describe, which gives one text line per
 * field or button.
 */
#include "AcquisitionRig.h"
#include "source/MeasurementMapping.h"
#include "source/TagFieldRules.h"

#include <QtTest>

using namespace tqc;

namespace {

// Set before a call, so a row can tell whether the machine lookup changed the activation.
const QDateTime EarlierActivation(QDate(2000, 1, 1), QTime(0, 0));
const QDateTime M1Activation(QDate(2024, 1, 10), QTime(6, 0));
const QDateTime M2Activation(QDate(2024, 2, 1), QTime(7, 0));
const QDateTime NoActivation(QDate(1899, 12, 30), QTime(0, 0));

// Each row once per target engine; the PostgreSQL rows skip when no server is configured.
template <typename AddRow> void forEachEngine(AddRow addRow) {
    // The engine travels through the data rows as an int and is turned back into an Engine by the
    // tests.
    addRow(Engine::Sqlite, "SQLite");
    addRow(Engine::Postgres, "PostgreSQL");
}

// Machine M'2 of product type 4, whose library item 12 is item 121; machine M3 of product type 3
// without an activation date-time.
bool addSecondProductType(TargetFixture& target) {
    // Must run after the rig's seeding: item 121 links library item 12, which seedTarget adds, to
    // the new product type 4.
    return target.addProductType(4, "Cigar") &&
           target.addMachine(
               {.kcMachine = "M'2", .kcProductType = 4, .dtActivation = M2Activation}) &&
           target.addInspItem(121, 12, 4, "0.000", "Cigar weight") &&
           target.addMachine({.kcMachine = "M3", .kcProductType = 3});
}

// White marks a field the user can change, grey one that is fixed.
QString fieldText(const char* name, const TagFieldRule& field) {
    return QStringLiteral("%1 '%2' %3").arg(name, field.text, field.changeable ? "white" : "grey");
}

// Hidden is checked first; only a visible button is reported as enabled or disabled.
QString buttonText(const char* name, const SelectButtonRule& button) {
    return QStringLiteral("%1 Select %2")
        .arg(name, !button.visible  ? "hidden"
                   : button.enabled ? "enabled"
                                    : "disabled");
}

// The order matches the expected lists in setSecurityFollowsTheOptions_data.
QStringList describe(const BatchTagFieldRules& r) {
    return {fieldText("Machine", r.Machine),
            fieldText("Product", r.Product),
            fieldText("UDF1", r.UDF1),
            fieldText("UDF2", r.UDF2),
            r.ProductDescriptionVisible ? "Description shown" : "Description hidden",
            buttonText("Machine", r.MachineSelect),
            buttonText("Product", r.ProductSelect),
            buttonText("UDF1", r.UDF1Select),
            buttonText("UDF2", r.UDF2Select)};
}

} // namespace

class TestBatchDefaults : public QObject {
    Q_OBJECT
private slots:
    void mapInspItemResolvesForTheMachinesProductType_data();
    void mapInspItemResolvesForTheMachinesProductType();
    void aDescriptionTakenFromTheLibraryStaysForTheRun();
    void getSysDefaultsLoadsTheMachineOrCancels_data();
    void getSysDefaultsLoadsTheMachineOrCancels();
    void setSecurityFollowsTheOptions_data();
    void setSecurityFollowsTheOptions();
};

void TestBatchDefaults::mapInspItemResolvesForTheMachinesProductType_data() {
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("active");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<bool>("targetReadable");
    QTest::addColumn<QVariant>("expectedItem");
    QTest::addColumn<QString>("expectedDesc");
    QTest::addColumn<QDateTime>("expectedActivation");
    // An invalid QVariant means no item was resolved.
    const QVariant none;
    forEachEngine([&](Engine engine, const char* name) {
        // Rows are named "<engine>: <title>", so the two engines' rows have different names.
        const auto row = [&](const char* title) -> QTestData& {
            return QTest::addRow("%s: %s", name, title);
        };
        const int e = int(engine);
        row("active row") << e << "M1"
                          << "-1"
                          << "12"
                          << "" << true << QVariant(120) << "Rod weight" << M1Activation;
        // The apostrophe in M'2 must reach the query intact; a match gives type 4's item 121 and
        // M'2's activation.
        row("machine of another product type, with an apostrophe")
            << e << "M'2"
            << "-1"
            << "12"
            << "" << true << QVariant(121) << "Cigar weight" << M2Activation;
        // A description set in the row wins over the library's.
        row("own description kept") << e << "M1"
                                    << "-1"
                                    << "12"
                                    << "Mass" << true << QVariant(120) << "Mass" << M1Activation;
        // Active "0" leaves the row unresolved and clears the earlier 99, yet the machine is still
        // looked up and its activation loaded.
        row("row not in use") << e << "M1"
                              << "0"
                              << "12"
                              << "" << true << none << "" << M1Activation;
        // A non-numeric item text, or a number with no item for type 3, resolves to nothing but
        // the call still succeeds.
        row("item not a number") << e << "M1"
                                 << "-1"
                                 << "x12"
                                 << "" << true << none << "" << M1Activation;
        row("no item for the product type") << e << "M1"
                                            << "-1"
                                            << "13"
                                            << "" << true << none << "" << M1Activation;
        // Neither NULL (never counted) nor the machine before's activation.
        row("machine without activation")
            << e << "M3"
            << "-1"
            << "12"
            << "" << true << QVariant(120) << "Rod weight" << NoActivation;
        // An unknown machine keeps the earlier activation.
        row("unknown machine") << e << "MX"
                               << "-1"
                               << "12"
                               << "" << true << none << "" << EarlierActivation;
        // A closed target makes the call return false; the earlier item is still cleared and the
        // activation is kept.
        row("target unreadable") << e << "M1"
                                 << "-1"
                                 << "12"
                                 << "" << false << none << "" << EarlierActivation;
    });
}

void TestBatchDefaults::mapInspItemResolvesForTheMachinesProductType() {
    QFETCH(int, engine);
    QFETCH(QString, machine);
    QFETCH(QString, active);
    QFETCH(QString, item);
    QFETCH(QString, desc);
    QFETCH(bool, targetReadable);
    QFETCH(QVariant, expectedItem);
    QFETCH(QString, expectedDesc);
    QFETCH(QDateTime, expectedActivation);
    if (Engine(engine) == Engine::Postgres)
        TQC_REQUIRE_PG();
    AcquisitionRig rig("KC", Engine(engine));
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    QVERIFY2(addSecondProductType(rig.target), qPrintable(rig.target.error()));
    MapRow& row = rig.settings.mapping.MapRows[0];
    row.Active = active;
    row.Item = item;
    row.Desc = desc;
    // resolved is a reference into rig.mapping, so it shows the state after the call.
    const ResolvedMapRow& resolved = rig.mapping[0];
    // Every row must replace or clear this 99, which shows that no item from an earlier sample
    // survives.
    rig.mapping[0].InspItem = 99; // resolved for an earlier sample
    rig.defaults.MachineActivation = EarlierActivation;
    if (!targetReadable)
        rig.target.db().close();

    QCOMPARE(
        MapInspItem(machine, rig.target.db(), rig.settings, rig.mapping, rig.defaults, rig.logs),
        targetReadable);
    QCOMPARE(resolved.InspItem, expectedItem);
    QCOMPARE(resolved.description(), expectedDesc);
    // MapInspItem must not write a library description back into the settings.
    QCOMPARE(row.Desc, desc); // the settings keep what the file says
    QCOMPARE(rig.defaults.MachineActivation, expectedActivation);
}

// The first call takes "Rod weight" from the library for M1; the second, for M'2, resolves item
// 121 but keeps that description.
void TestBatchDefaults::aDescriptionTakenFromTheLibraryStaysForTheRun() {
    AcquisitionRig rig("KC");
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    QVERIFY2(addSecondProductType(rig.target), qPrintable(rig.target.error()));
    const ResolvedMapRow& row = rig.mapping[0];

    QVERIFY(MapInspItem("M1", rig.target.db(), rig.settings, rig.mapping, rig.defaults, rig.logs));
    QVERIFY(MapInspItem("M'2", rig.target.db(), rig.settings, rig.mapping, rig.defaults, rig.logs));
    QCOMPARE(row.InspItem, QVariant(121));
    QCOMPARE(row.description(), QStringLiteral("Rod weight"));
}

void TestBatchDefaults::getSysDefaultsLoadsTheMachineOrCancels_data() {
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("machine");
    QTest::addColumn<int>("productOption");
    QTest::addColumn<QString>("productBefore");
    QTest::addColumn<bool>("targetReadable");
    QTest::addColumn<int>("expected");
    // DefaultProduct, DefaultProductDesc, CurrentProductType, DefaultUDF1 afterwards
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("productShown");
    const int loadedResult = int(SysDefaultsResult::Loaded);
    const int canceledResult = int(SysDefaultsResult::SampleCanceled);
    // Values set before the call; a row expects them back when the call cancels before touching
    // them or cannot read the target.
    const QStringList unchanged{"P7", "old description", "9", "old"};
    forEachEngine([&](Engine engine, const char* name) {
        const auto row = [&](const char* title) -> QTestData& {
            return QTest::addRow("%s: %s", name, title);
        };
        const int e = int(engine);
        // A known machine with ProductOption 1 loads its product, description, type and UDF1, and
        // the product is announced once.
        row("known machine") << e << "M1" << 1 << "P7" << true << loadedResult
                             << QStringList{"P1", "Plain 85", "3", "U1"}
                             << QStringList{"P1", "Plain 85"};
        // An unknown machine cancels, changes nothing and emits nothing.
        row("unknown machine") << e << "MX" << 1 << "P7" << true << canceledResult << unchanged
                               << QStringList{};
        // M2 has no default product: the product, description and UDF1 are cleared, the type is
        // kept, the empty product is still shown, and the sample is cancelled.
        row("machine without default product")
            << e << "M2" << 1 << "P7" << true << canceledResult << QStringList{"", "", "9", ""}
            << QStringList{"", ""};
        // ProductOption 0 takes the product from the source and shows nothing; with no default
        // product the sample cancels with the product cleared but UDF1 loaded.
        row("product from the source, no default product")
            << e << "M1" << 0 << "" << true << canceledResult << QStringList{"", "", "9", "U1"}
            << QStringList{};
        // With a default product set it loads as with option 1, still without a productShown
        // signal.
        row("product from the source, default product set")
            << e << "M1" << 0 << "P1" << true << loadedResult
            << QStringList{"P1", "Plain 85", "3", "U1"} << QStringList{};
        row("target unreadable") << e << "M1" << 1 << "P7" << false
                                 << int(SysDefaultsResult::TargetUnreadable) << unchanged
                                 << QStringList{};
    });
}

void TestBatchDefaults::getSysDefaultsLoadsTheMachineOrCancels() {
    QFETCH(int, engine);
    QFETCH(QString, machine);
    QFETCH(int, productOption);
    QFETCH(QString, productBefore);
    QFETCH(bool, targetReadable);
    QFETCH(int, expected);
    QFETCH(QStringList, after);
    QFETCH(QStringList, productShown);
    if (Engine(engine) == Engine::Postgres)
        TQC_REQUIRE_PG();
    AcquisitionRig rig("KC", Engine(engine));
    QVERIFY2(rig.isReady(), qPrintable(rig.error()));
    // M2 is given a product type but no product.
    QVERIFY(rig.target.addMachine({.kcMachine = "M2", .kcProductType = 3}));
    rig.settings.mapping.ProductOption = qint16(productOption);
    CurrentDefaults& d = rig.defaults;
    d.DefaultMachine = machine;
    d.DefaultProduct = productBefore;
    d.DefaultUDF1 = QStringLiteral("old");
    d.CurrentProductType = QStringLiteral("9");
    d.DefaultProductDesc = QStringLiteral("old description");
    QStringList shown;
    // shown collects every productShown emission in order.
    connect(&rig.batchDefaults, &BatchDefaults::productShown, this,
            [&shown](const QString& product, const QString& description) {
                shown << product << description;
            });
    if (!targetReadable)
        rig.target.db().close();

    QCOMPARE(int(rig.batchDefaults.GetSysDefaults()), expected);
    QCOMPARE(
        (QStringList{d.DefaultProduct, d.DefaultProductDesc, d.CurrentProductType, d.DefaultUDF1}),
        after);
    QCOMPARE(shown, productShown);
}

void TestBatchDefaults::setSecurityFollowsTheOptions_data() {
    QTest::addColumn<QString>("options"); // MachineOption, ProductOption, UDF1Option, UDF2Option
    QTest::addColumn<bool>("machineLock");
    QTest::addColumn<bool>("defaultsOverride");
    QTest::addColumn<QString>("machineBefore");
    QTest::addColumn<QStringList>("expected");
    // MachineOption 0 puts the placeholder in a grey machine field and hides all four Select
    // buttons.
    QTest::addRow("machine from the source") << "0111" << false << true << "M1"
                                             << QStringList{"Machine 'Supplied by Source' grey",
                                                            "Product 'P1' white",
                                                            "UDF1 'U1' white",
                                                            "UDF2 'U2' white",
                                                            "Description shown",
                                                            "Machine Select hidden",
                                                            "Product Select hidden",
                                                            "UDF1 Select hidden",
                                                            "UDF2 Select hidden"};
    // A locked machine without override makes every field grey and every button disabled.
    QTest::addRow("machine chosen and locked, no override")
        << "1111" << true << false << "M1"
        << QStringList{"Machine 'M1' grey",       "Product 'P1' grey",    "UDF1 'U1' grey",
                       "UDF2 'U2' grey",          "Description shown",    "Machine Select disabled",
                       "Product Select disabled", "UDF1 Select disabled", "UDF2 Select disabled"};
    // Option 0 for product and UDF2 puts the placeholder in those fields, greys them, disables
    // their buttons and hides the description.
    QTest::addRow("machine chosen, override, some tags from the source")
        << "1010" << false << true << "M1"
        << QStringList{"Machine 'M1' white",      "Product 'Supplied by Source' grey",
                       "UDF1 'U1' white",         "UDF2 'Supplied by Source' grey",
                       "Description hidden",      "Machine Select enabled",
                       "Product Select disabled", "UDF1 Select enabled",
                       "UDF2 Select disabled"};
    // A machine placeholder left over from an earlier source option is shown as "" once the
    // machine option is not 0.
    QTest::addRow("placeholder left from the source option")
        << "1111" << false << false << "Supplied by Source"
        << QStringList{"Machine '' white",        "Product 'P1' grey",    "UDF1 'U1' grey",
                       "UDF2 'U2' grey",          "Description shown",    "Machine Select enabled",
                       "Product Select disabled", "UDF1 Select disabled", "UDF2 Select disabled"};
}

void TestBatchDefaults::setSecurityFollowsTheOptions() {
    QFETCH(QString, options);
    QFETCH(bool, machineLock);
    QFETCH(bool, defaultsOverride);
    QFETCH(QString, machineBefore);
    QFETCH(QStringList, expected);
    Settings settings;
    settings.mapping.MachineOption = qint16(options.at(0).digitValue());
    settings.mapping.ProductOption = qint16(options.at(1).digitValue());
    settings.mapping.UDF1Option = qint16(options.at(2).digitValue());
    settings.mapping.UDF2Option = qint16(options.at(3).digitValue());
    settings.mapping.MachineLock = machineLock;
    settings.mapping.DefaultsOverride = defaultsOverride;
    CurrentDefaults defaults;
    defaults.DefaultMachine = machineBefore;
    defaults.DefaultProduct = QStringLiteral("P1");
    defaults.DefaultUDF1 = QStringLiteral("U1");
    defaults.DefaultUDF2 = QStringLiteral("U2");

    QCOMPARE(describe(SetSecurity(settings, defaults)), expected);
    // SetSecurity must also clear the stored placeholder, not only the text it shows.
    if (machineBefore == SuppliedBySource && settings.mapping.MachineOption != 0)
        QCOMPARE(defaults.DefaultMachine, QString());
}

// qExec's result is non-zero when any test failed, and main adds it to the total.
int runBatchDefaultsTests(int argc, char** argv) {
    TestBatchDefaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_defaults.moc"
