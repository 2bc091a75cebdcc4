/*
 * Checks that the target schema scripts, the loaded target and source databases, and the
 * source-type queries agree on the tables and columns used. The namespace helpers turn three
 * inputs into the same lower-case table-to-columns map: blank-separated column texts, CREATE TABLE
 * statements and a live database's catalog. Each test can then compare those maps with QCOMPARE,
 * or ask firstMissing for the first gap. targetTables is the reference for the three target
 * scripts and for a loaded target. The source tests instead list, per source type, the columns
 * read, and check them against the schema a SourceFixture builds.
 */
#include "PgTestDatabase.h"
#include "SchemaFiles.h"
#include "SourceFixture.h"
#include "TargetFixture.h"
#include "db/SqlScript.h"
#include "options/AssignmentLists.h"
#include "source/SourceEditing.h"
#include "source/SourceIndexCheck.h"
#include "source/SourceQueries.h"
#include "source/SourceType.h"

#include <QRegularExpression>
#include <QtTest>

using namespace tqc;

namespace {

using TableColumns = QMap<QString, QStringList>; // lower-case table -> lower-case columns
using TableTexts = QMap<QString, QString>;       // table -> columns separated by blanks

// Splits each value on single blanks, so an empty text gives a list holding one empty string
// rather than an empty list. firstMissing skips that entry, so a table listed with "" only has its
// existence checked.
TableColumns lowerCase(const TableTexts& tables) {
    TableColumns result;
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        result.insert(it.key().toLower(), it.value().toLower().split(u' '));
    return result;
}

// Every table and column the relay reads or writes in the target database.
const TableColumns& targetTables() {
    // Built once on first call. Column order matters: QCOMPARE on a QMap of QStringList compares
    // the lists element by element, so each list must follow the column order of the scripts and
    // of the catalog. Table order does not matter, since QMap sorts its keys.
    static const TableColumns tables = lowerCase({
        {"xdatInspBatch", "kcInspBatch dtBatchDate kcMachine kcProduct kcDevice kcUDF1 kcUDF2 "
                          "intSourceID dtUpdated dtActivation ExType kcRun kcProfile intBatchSize "
                          "strComments strModifier"},
        {"xdatInspBatchIndv", "kcInspBatch kcInspItem InspCounter InspValue ynExclude"},
        {"xdatInspBatchStat", "kcInspBatch kcInspItem Minimum Maximum Mean SD CoV Rng intSize"},
        {"xdatMachineRun", "kcRun kcMachine dtRunDate dtRepDate dtActivation kcProduct "
                           "strProductDesc kcProfile kcUDF1 kcUDF2 intSamples dtLast dtUpdated "
                           "strSource"},
        {"xlutMachine", "kcMachine kcMachineType strMachineDesc kcProduct kcUDF1 kcUDF2 "
                        "kcProductType dtActivation"},
        {"xlutMachineType", "kcMachineType strMachineTypeDesc"},
        {"xlutProduct", "kcProduct kcProductType strProductDesc kcProfile"},
        {"xlutProductType", "kcProductType strProductTypeDesc"},
        {"xlutInspItem", "kcInspItem strInspItemDesc kcInspItemLib kcProductType strFormat"},
        {"xlutInspItemLib", "kcInspItemLib strInspItemDesc"},
        {"xlutDevice", "kcDevice strDeviceDesc"},
        {"xcftSystem", "ynLogStartup intSyncTol"},
        {"xlogAppStatus", "strWorkstation strSoftwareCode strVersion dtStartup dtServer dtLocal "
                          "strMode intType strRecent intSpd kcBatchID strLSF"},
        {"xlogStartup", "dtDateTime strWorkstation strWinLogin strLevel strScrRes strVersion "
                        "strMode strSoftwareCode kcInspBatch strDetails"},
    });
    return tables;
}

// The tables and columns that the CREATE TABLE statements of a script define, in lower case.
TableColumns definedTables(const QStringList& statements) {
    // DotMatchesEverythingOption lets (.*) span the lines of the column list. Being greedy, it
    // ends at the last ')' before an optional STRICT, so parentheses inside column types stay in
    // the captured list.
    static const QRegularExpression createTable(R"(^CREATE TABLE (\w+) \((.*)\)(?: STRICT)?$)",
                                                QRegularExpression::DotMatchesEverythingOption);
    TableColumns tables;
    for (const QString& statement : statements) {
        const auto match = createTable.match(statement);
        if (!match.hasMatch())
            continue;
        // operator[] creates the entry, so a table appears even when no column line is found. A
        // repeated CREATE TABLE of the same name appends to the same list.
        QStringList& columns = tables[match.captured(1).toLower()];
        for (const QString& line : match.captured(2).split(u'\n', Qt::SkipEmptyParts)) {
            // The column name is the first word of each line, e.g. '  kcDevice INTEGER,' gives
            // 'kcdevice'. A line starting with PRIMARY is a table constraint and is skipped, and a
            // line of blanks gives an empty name that is also skipped.
            const QString name = line.trimmed().section(u' ', 0, 0).toLower();
            if (!name.isEmpty() && name != "primary")
                columns << name;
        }
    }
    return tables;
}

// The columns of the tables and views that exist in an open database, in lower case.
TableColumns catalogColumns(Database& db, const QStringList& tables) {
    TableColumns result;
    for (const QString& table : tables) {
        const auto rows = db.engine() == Engine::Sqlite
                              ? db.query("SELECT name FROM pragma_table_info(?)", {table})
                              : db.query("SELECT column_name FROM information_schema.columns "
                                         "WHERE table_name = ? ORDER BY ordinal_position",
                                         {table.toLower()});
        // A failed query is only logged and then reads as no rows.
        if (!rows)
            qWarning("%s", qPrintable(db.firstErrorText()));
        // A table gets an entry only when at least one column row comes back, so a missing table
        // is absent from the result; firstMissing then reports it by table name alone.
        for (const QSqlRecord& row : rows.value_or(Rows()))
            result[table.toLower()] << row.value(0).toString().toLower();
    }
    return result;
}

// The first of `tables`' columns (table -> columns separated by blanks) that `db` lacks, as
// "table.column" in lower case; empty when it has them all.
QString firstMissing(Database& db, const TableTexts& tables) {
    const TableColumns present = catalogColumns(db, tables.keys());
    // Tables are visited in QMap's sorted key order, so "first" means the alphabetically first
    // lower-case table, then the first of its columns in listed order.
    for (const auto& [table, columns] : lowerCase(tables).asKeyValueRange()) {
        if (!present.contains(table))
            return table;
        for (const QString& column : columns)
            if (!column.isEmpty() && !present.value(table).contains(column))
                return table + u'.' + column;
    }
    return {};
}

} // namespace

// Each slot with a _data partner runs once per row added by QTest::newRow, with QFETCH reading
// that row's values.
class TestSchemas : public QObject {
    Q_OBJECT
private slots:
    void targetScriptsDefineEveryColumn_data();
    void targetScriptsDefineEveryColumn();
    void targetLoadsAndGeneratesKeys_data();
    void targetLoadsAndGeneratesKeys();
    void sqliteTargetRefusesMalformedValues_data();
    void sqliteTargetRefusesMalformedValues();
    void sourceLayoutsHaveTheColumnsRead_data();
    void sourceLayoutsHaveTheColumnsRead();
    void everySourceTypeFitsItsSchema_data();
    void everySourceTypeFitsItsSchema();
};

void TestSchemas::targetScriptsDefineEveryColumn_data() {
    QTest::addColumn<QString>("script");
    for (const char* script :
         {"target/sqlite.sql", "target/postgresql.sql", "target/sqlserver.sql"})
        QTest::newRow(script) << QString(script);
}

// The SQL Server form is only checked here: it must be a list of plain CREATE statements
// with the same tables and columns as the others.
void TestSchemas::targetScriptsDefineEveryColumn() {
    QFETCH(QString, script);
    const QStringList statements = splitSqlScript(readSchemaFile(script));
    // Fails early with a plain message when the script yields no statements at all.
    QVERIFY(!statements.isEmpty());
    for (const QString& statement : statements)
        QVERIFY2(statement.startsWith("CREATE TABLE ") || statement.startsWith("CREATE INDEX ") ||
                     statement.startsWith("CREATE UNIQUE INDEX ") ||
                     statement.startsWith("CREATE COLLATION "),
                 qPrintable(statement));
    // Equality demands both directions: no table or column missing, none extra, and each list in
    // the same order as targetTables.
    QCOMPARE(definedTables(statements), targetTables());
}

void TestSchemas::targetLoadsAndGeneratesKeys_data() {
    QTest::addColumn<Engine>("engine");
    QTest::newRow("SQLite") << Engine::Sqlite;
    QTest::newRow("PostgreSQL") << Engine::Postgres;
}

void TestSchemas::targetLoadsAndGeneratesKeys() {
    QFETCH(Engine, engine);
    if (engine == Engine::Postgres)
        TQC_REQUIRE_PG();
    TargetFixture target(engine);
    QVERIFY2(target.isReady(), qPrintable(target.error()));
    // The loaded target must expose exactly the reference columns, read back from its catalog.
    QCOMPARE(catalogColumns(target.db(), targetTables().keys()), targetTables());

    // The look-up rows the relay reads, through the seed helpers.
    const QDateTime activation(QDate(2024, 3, 1), QTime(6, 0, 0));
    // Chained with &&, so the first failing helper stops the rest and target.error() describes it.
    // setSystem is called twice, and the checks below expect a single xcftSystem row.
    QVERIFY2(target.addProductType(3, "Filter") && target.addProduct("P1", 3, 77, "King size") &&
                 target.addMachineType(1, "Maker") &&
                 target.addMachine({.kcMachine = "M1",
                                    .kcProduct = "P1",
                                    .kcProductType = 3,
                                    .dtActivation = activation}) &&
                 target.addInspItemLib(10, "Weight") && target.addInspItem(101, 10, 3, "0.000") &&
                 target.setSystem(true, 30) && target.setSystem(false, 45),
             qPrintable(target.error()));
    Database& db = target.db();
    const auto machine = db.query(
        "SELECT kcProductType, dtActivation, kcUDF1 FROM xlutMachine WHERE kcMachine = ?", {"M1"});
    QVERIFY2(machine && machine->size() == 1, qPrintable(db.firstErrorText()));
    QCOMPARE(machine->first().value(0).toInt(), 3);
    QCOMPARE(dateTimeFromDb(machine->first().value(1)), activation);
    // The machine was added without kcUDF1, and that column must read back as NULL.
    QVERIFY(machine->first().value(2).isNull());
    const auto system = db.query("SELECT ynLogStartup, intSyncTol FROM xcftSystem");
    QVERIFY(system && system->size() == 1);
    // 45 comes from the second setSystem call, so with size() == 1 that call replaced the row
    // rather than adding one.
    QCOMPARE(system->first().value(1).toInt(), 45);

    // Batch and run keys come from the database, in the order rows are added.
    QList<qint64> keys;
    // Two batches, then one run. Only kcMachine and dtUpdated are given, and RETURNING hands back
    // the key the database generated: kcRun for the run table, kcInspBatch for the batch table.
    for (const char* table : {"xdatInspBatch", "xdatInspBatch", "xdatMachineRun"}) {
        const QString key = QString(table) == "xdatMachineRun" ? "kcRun" : "kcInspBatch";
        const auto added = db.queryValue(
            QString("INSERT INTO %1 (kcMachine, dtUpdated) VALUES (?, ?) RETURNING %2")
                .arg(table, key),
            {"M1", activation});
        QVERIFY2(added && added->isValid(), qPrintable(db.firstErrorText()));
        keys << added->toLongLong();
    }
    // Only the two batch keys share a table, so only they are compared. The run insert just has to
    // succeed and return a key.
    QVERIFY(keys.at(1) > keys.at(0));

    // The duplicate test reads a device's batches by time: an index leads with the device.
    QCOMPARE(hasIndexLeadingWith(db, "xdatInspBatch", "kcDevice"), std::optional(true));
    QCOMPARE(hasIndexLeadingWith(db, "xdatInspBatch", "dtUpdated"), std::optional(false));
    // A batch's audit rows are found by its key.
    QCOMPARE(hasIndexLeadingWith(db, "xlogStartup", "kcInspBatch"), std::optional(true));
}

void TestSchemas::sqliteTargetRefusesMalformedValues_data() {
    QTest::addColumn<QString>("dtBatchDate");
    QTest::addColumn<QString>("intBatchSize");
    QTest::addColumn<bool>("stored");
    // Only the space-separated 'YYYY-MM-DD HH:MM:SS' date is accepted. The ISO form with T and a
    // fraction is refused, as is a day-first date. For the integer column, the digits '20' given
    // as text are accepted but 'twenty' is refused.
    QTest::newRow("stored form, number as text") << "2024-03-05 14:07:09"
                                                 << "20" << true;
    QTest::newRow("ISO form with T and milliseconds") << "2024-03-05T14:07:09.123"
                                                      << "20" << false;
    QTest::newRow("day first") << "05/03/2024 14:07:09"
                               << "20" << false;
    QTest::newRow("not a number") << "2024-03-05 14:07:09"
                                  << "twenty" << false;
}

// SQLite would otherwise keep any text, and a mis-formatted date would sort and compare wrongly
// without any error.
void TestSchemas::sqliteTargetRefusesMalformedValues() {
    QFETCH(QString, dtBatchDate);
    QFETCH(QString, intBatchSize);
    QFETCH(bool, stored);
    TargetFixture target;
    QVERIFY2(target.isReady(), qPrintable(target.error()));
    // exec reports whether the INSERT succeeded, and that must equal the row's expected 'stored'
    // value.
    QCOMPARE(target.db().exec("INSERT INTO xdatInspBatch (dtBatchDate, intBatchSize) VALUES (?, ?)",
                              {dtBatchDate, intBatchSize}),
             stored);
}

void TestSchemas::sourceLayoutsHaveTheColumnsRead_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<TableTexts>("tables"); // table -> columns read or written
    // Column case does not matter here, since firstMissing lower-cases both the listed names and
    // the catalog's.
    QTest::newRow("SODIM") << "SODIM"
                           << TableTexts{{"QualityTests",
                                          "ReservedCounter DateTime RodID IsLastRod ReservedFlag"}};
    QTest::newRow("KC") << "KC"
                        << TableTexts{
                               {"SampleData", "SampleNumber Time"},
                               // every measurement the options dialog offers
                               {"RodData", "SampleNumber Rod " + sourceFieldsOf("KC").join(u' ')}};
    QTest::newRow("SNUS") << "SNUS"
                          << TableTexts{
                                 {"SampleData",
                                  "SampleID DateTime Machine Product Comment BatchSize PackCount"},
                                 {"SampleIndv", "SampleID IndvID Weight PackCount"}};
    QTest::newRow("QTM")
        << "QTM"
        << TableTexts{{"SampleData", "SampleID DateTime Device Machine BatchSize Measured"},
                      // every measurement the options dialog offers
                      {"SampleIndv", "SampleID IndvID " + sourceFieldsOf("QTM").join(u' ')}};
    QTest::newRow("NEO")
        << "NEO"
        << TableTexts{
               {"Batch", "BatchID DateTimeStart MakerID IsDeleted IsComplete CollectionType"},
               {"Maker", "MakerID MakerName"},
               {"Result", "Batchid ResultId Created"},
               {"ResultParamDefinition", ""},
               {"vwSelectNumericResults", "ResultId " + neoMeasureNames().join(u' ')}};
}

void TestSchemas::sourceLayoutsHaveTheColumnsRead() {
    QFETCH(QString, type);
    QFETCH(TableTexts, tables);
    SourceFixture source(type);
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    // The first absent table, or 'table.column', becomes the failure message.
    const QString missing = firstMissing(source.db(), tables);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void TestSchemas::everySourceTypeFitsItsSchema_data() {
    QTest::addColumn<QString>("type");
    // One row per entry of sourceTypes(), named by its dbSourceType, so a new type is covered
    // without changing this list.
    for (const SourceType& type : sourceTypes())
        QTest::newRow(qPrintable(type.dbSourceType)) << type.dbSourceType;
}

// A source type is a row of the type table and its schema file: every statement the row makes
// runs on that schema, and the source editor finds its tables there.
void TestSchemas::everySourceTypeFitsItsSchema() {
    QFETCH(QString, type);
    SourceFixture source(type);
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    Database& db = source.db();
    const SourceType vocabulary = *sourceTypeNamed(type, 5);
    // The key's text part is filled only for types whose key is text; numeric-key types get the
    // number 1 with an empty string.
    const SampleKey key{1, vocabulary.KeyIsText ? QStringLiteral("1") : QString()};
    const QDateTime time(QDate(2024, 3, 2), QTime(12, 0));
    // The probe runs with no bound values. The other statements come from the query builders for
    // this connection's dialect, with the key and time above bound where a builder takes them.
    QList<SourceQuery> statements{{vocabulary.probeQuery, {}},
                                  scanQuery(vocabulary, db.dialect()),
                                  headerQuery(vocabulary, db.dialect(), key, time),
                                  indvQuery(vocabulary, key)};
    if (vocabulary.KeyGrowsWithInsertion)
        statements << insertedSinceQuery(vocabulary, db.dialect(), 0, 5);
    // Only successful execution is checked, not the rows returned.
    for (const SourceQuery& statement : statements)
        QVERIFY2(db.query(statement.sql, statement.values),
                 qPrintable(statement.sql + ": " + db.firstErrorText()));

    const std::optional<SourceEditorLayout> editor = editorLayoutOf(type);
    // A layout must exist exactly for the types marked editable; types that are not editable end
    // the test here.
    QCOMPARE(editor.has_value(), vocabulary.editable);
    if (!editor)
        return;
    // The sample table needs its key and sort columns. An individuals table, when the layout has
    // one, needs the same key column name plus its own sort column.
    TableTexts tables{{editor->sampleTable, editor->sampleKey + u' ' + editor->sampleOrder}};
    if (editor->hasIndividuals())
        tables.insert(editor->indvTable, editor->sampleKey + u' ' + editor->indvOrder);
    const QString missing = firstMissing(db, tables);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

QTEST_GUILESS_MAIN(TestSchemas)
#include "tst_schemas.moc"
