/*
 * Tests RowInserter and the Dialect limits behind it. It checks how many rows a multi-row INSERT
 * may carry for each engine given the bound values per row, and that the statement text repeats
 * the row's placeholders. It also checks that chunked inserts store the same rows as one-row
 * inserts, and that writeWithInserts writes the rows still queued together with an update. The
 * database tests open a fresh PostgreSQL database with the target schema through OPEN_PG_TARGET.
 * They insert into xdatInspBatchIndv rows produced by valueRows, whose figures come from
 * ValueFormat.
 */
#include "PgTestDatabase.h"
#include "SchemaFiles.h"
#include "batch/ValueFormat.h"
#include "db/Database.h"
#include "db/RowInserter.h"
#include "db/SqlScript.h"

#include <QtTest>

using namespace tqc;

// Lets QTest::addColumn<Engine> carry the enum in data rows.
Q_DECLARE_METATYPE(tqc::Engine)

namespace {

// A throwaway PostgreSQL database with the target schema, open as `db`; a failure or a missing
// server leaves the test.
#define OPEN_PG_TARGET(pg, db)                                                                     \
    TQC_REQUIRE_PG();                                                                              \
    PgTestDatabase pg;                                                                             \
    QVERIFY2(pg.isReady(), qPrintable(pg.error()));                                                \
    Database db;                                                                                   \
    QVERIFY2(db.open(pg.spec()), qPrintable(db.firstErrorText()));                                 \
    QVERIFY2(runSqlScript(db, readSchemaFile("target/postgresql.sql")),                            \
             qPrintable(db.firstErrorText()))

const QString IndvHead = QStringLiteral(
    "INSERT INTO xdatInspBatchIndv (kcInspBatch, kcInspItem, InspCounter, InspValue, ynExclude)");
// ynExclude is written as a literal 0, so each row binds four values, the same count the limit
// rows pass as boundPerRow.
const QString IndvMarks = QStringLiteral("(?, ?, ?, ?, 0)");

// Value rows of one batch as a save makes them: awkward products rounded by item formats.
QList<QVariantList> valueRows(int batch, int count) {
    const QList<ValueFormat> formats{ValueFormat("0.00"), ValueFormat("0.000"), ValueFormat("0.0#"),
                                     ValueFormat("0")};
    QList<QVariantList> rows;
    for (int i = 0; i < count; ++i) {
        // The sign alternates, and 0.1 + 0.2 is not exactly 0.3 in binary, so the raw figures
        // carry floating-point noise that the formats must round away.
        const double raw = (i % 2 ? -1 : 1) * (0.1 + 0.2) * (i + 1) * 7.3456789;
        // Items cycle 1 to 4 and the counter goes up every four rows, so each (item, counter) pair
        // is unique within a batch; i = 5 gives item 2, counter 2, and for i = 1 the raw figure of
        // about -4.4074 goes through the "0.000" format.
        rows.append({batch, 1 + i % 4, 1 + i / 4, formats[i % 4].format(raw).number});
    }
    return rows;
}

} // namespace

class TestRowInserter : public QObject {
    Q_OBJECT
private slots:
    void rowsPerInsertStayBelowEngineLimits_data();
    void rowsPerInsertStayBelowEngineLimits();
    void statementTextRepeatsTheRow();
    void chunkedRowsEqualOneRowInserts_data();
    void chunkedRowsEqualOneRowInserts();
    void insertsGoWithTheLastStatement_data();
    void insertsGoWithTheLastStatement();
};

void TestRowInserter::rowsPerInsertStayBelowEngineLimits_data() {
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("boundPerRow");
    QTest::addColumn<int>("rows");
    QTest::newRow("sqlite: one prepared row") << Engine::Sqlite << 4 << 1;
    QTest::newRow("postgresql: 500 rows a list") << Engine::Postgres << 4 << 500;
    // 327 rows of 200 values make 65400 parameters; 328 rows would make 65600, over 65535.
    QTest::newRow("postgresql: wide rows within 65535 parameters")
        << Engine::Postgres << 200 << 327;
    QTest::newRow("sql server value rows") << Engine::SqlServer << 4 << 500;
    // With one bound value per row the list length, not the parameter count, sets the limit.
    QTest::newRow("sql server: 1000 rows a list") << Engine::SqlServer << 1 << 1000;
    // A row wider than any limit is still sent, one row to a statement.
    QTest::newRow("wider than any limit") << Engine::SqlServer << 5000 << 1;
}

void TestRowInserter::rowsPerInsertStayBelowEngineLimits() {
    QFETCH(Engine, engine);
    QFETCH(int, boundPerRow);
    QFETCH(int, rows);
    QCOMPARE(Dialect(engine).rowsPerInsert(boundPerRow), rows);
}

void TestRowInserter::statementTextRepeatsTheRow() {
    // The row text is repeated with ", " between copies, after a single VALUES.
    QCOMPARE(multiRowInsertSql("INSERT INTO t (a, b)", "(?, 0)", 3),
             QString("INSERT INTO t (a, b) VALUES (?, 0), (?, 0), (?, 0)"));
}

void TestRowInserter::chunkedRowsEqualOneRowInserts_data() {
    QTest::addColumn<int>("rowsPerStatement");
    QTest::addColumn<int>("rows");
    QTest::newRow("less than one statement") << 8 << 5;
    QTest::newRow("two full statements") << 4 << 8;
    QTest::newRow("one row past a statement") << 4 << 9;
    // 0 leaves the chunk size to the engine; by the limits above, PostgreSQL takes 500 four-value
    // rows, so all 250 go in one statement.
    QTest::newRow("the engine's own size") << 0 << 250;
}

// The same rows inserted one at a time (batch 1) and in chunks (batch 2), in one transaction,
// read back alike.
void TestRowInserter::chunkedRowsEqualOneRowInserts() {
    QFETCH(int, rowsPerStatement);
    QFETCH(int, rows);
    OPEN_PG_TARGET(pg, db);

    QVERIFY(db.begin());
    RowInserter oneByOne(db, {IndvHead, IndvMarks}, 1);
    RowInserter chunked(db, {IndvHead, IndvMarks}, rowsPerStatement);
    for (const QVariantList& row : valueRows(1, rows))
        QVERIFY2(oneByOne.add(row), qPrintable(db.firstErrorText()));
    for (const QVariantList& row : valueRows(2, rows))
        QVERIFY2(chunked.add(row), qPrintable(db.firstErrorText()));
    // flush sends the rows still held; without it a part chunk, such as 5 rows under a size of 8,
    // would never be written.
    QVERIFY2(oneByOne.flush() && chunked.flush(), qPrintable(db.firstErrorText()));
    QVERIFY(db.commit());

    const QString read = "SELECT kcInspItem, InspCounter, InspValue, ynExclude "
                         "FROM xdatInspBatchIndv WHERE kcInspBatch = ? "
                         "ORDER BY kcInspItem, InspCounter";
    const auto single = db.query(read, {1});
    const auto multi = db.query(read, {2});
    QVERIFY(single && multi);
    // The row count is checked on the chunked side, and each value is compared with the one-row
    // insert at the same position.
    QCOMPARE(multi->size(), rows);
    for (qsizetype i = 0; i < rows; ++i)
        for (int column = 0; column < 4; ++column)
            QCOMPARE(multi->at(i).value(column), single->at(i).value(column));
    // The stored figures are the rounded ones, to the last bit.
    QCOMPARE(db.queryValue("SELECT COUNT(*) FROM xdatInspBatchIndv WHERE kcInspBatch = 2 AND "
                           "kcInspItem = 2 AND InspCounter = 1 AND InspValue = ?",
                           {valueRows(2, 2).at(1).at(3)})
                 ->toInt(),
             1);
}

void TestRowInserter::insertsGoWithTheLastStatement_data() {
    QTest::addColumn<int>("values");
    QTest::newRow("all in one statement") << 250;
    // 16382 rows of four values make 65528 parameters; with the six of the two stat rows and the
    // two of the update, that makes 65536, one more than the 65535 in the PostgreSQL limit row.
    QTest::newRow("too many values for one statement: sent apart") << 16382;
}

// What two inserters still hold, written with an update of another table.
void TestRowInserter::insertsGoWithTheLastStatement() {
    QFETCH(int, values);
    OPEN_PG_TARGET(pg, db);
    // This run row must exist so that the update below has a row to change.
    QVERIFY(db.exec("INSERT INTO xdatMachineRun (kcRun, kcMachine, dtRunDate) VALUES (?, ?, ?)",
                    {7, "M7", "2024-03-05 00:00:00"}));

    QVERIFY(db.begin());
    // With no chunk size given, the engine's own size is used.
    RowInserter indv(db, {IndvHead, IndvMarks});
    RowInserter stat(
        db, {"INSERT INTO xdatInspBatchStat (kcInspBatch, kcInspItem, intSize)", "(?, ?, ?)"});
    for (const QVariantList& row : valueRows(1, values))
        QVERIFY2(indv.add(row), qPrintable(db.firstErrorText()));
    QVERIFY(stat.add({1, 1, 5}) && stat.add({1, 2, 5}));
    // The rows both inserters still hold are written together with the update, inside the open
    // transaction.
    QVERIFY2(writeWithInserts(db, {&indv, &stat},
                              {"UPDATE xdatMachineRun SET intSamples = ? WHERE kcRun = ?", {3, 7}}),
             qPrintable(db.firstErrorText()));
    QVERIFY(db.commit());

    QCOMPARE(db.queryValue("SELECT COUNT(*) FROM xdatInspBatchIndv")->toInt(), values);
    QCOMPARE(db.queryValue("SELECT COUNT(*) FROM xdatInspBatchStat")->toInt(), 2);
    QCOMPARE(db.queryValue("SELECT intSamples FROM xdatMachineRun")->toInt(), 3);
    // Nothing is left queued to be written twice.
    QVERIFY(!indv.takeQueued() && !stat.takeQueued());
}

QTEST_GUILESS_MAIN(TestRowInserter)
#include "tst_rowinserter.moc"
