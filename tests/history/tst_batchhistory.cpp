/*
 * Tests BatchHistory, the table model that lists one device's batches from the target database,
 * against SQLite and PostgreSQL targets. Each test opens a target through OPEN_TARGET, which loads
 * the schema and look-up rows. It inserts xdatInspBatch rows with addBatch, builds a Display whose
 * settings choose the device, calls UpdateHistory and reads the model back cell by cell. The
 * checks cover which batches show and in what order, the fifty-row limit, English month names
 * under a German default locale, what a refresh with no batches or a failed one keeps, and the
 * logging and activation message.
 */
#include "PgTestDatabase.h"
#include "SchemaFiles.h"
#include "SqliteTestFile.h"
#include "db/Database.h"
#include "db/SqlScript.h"
#include "history/BatchHistory.h"
#include "log/DiagnosticLogs.h"
#include "settings/Settings.h"
#include "source/SourceType.h"

#include <QtTest>

#include <memory>

using namespace tqc;

namespace {

// A target database of the row's engine with the real schema and a few look-up rows: product
// P1 of type 1, P2 of type 2, and NOTYPE whose product type has no row.
struct Target {
    // Only one of file and pg is set, by engine. Each keeps the store behind db alive, and being
    // declared before db it is destroyed after it, so the connection goes first.
    std::unique_ptr<SqliteTestFile> file;
    std::unique_ptr<PgTestDatabase> pg;
    Database db;
};

// Product NOTYPE points at product type 99, which has no row, so a batch of it has no type to join
// to.
bool addLookups(Database& db) {
    return db.exec("INSERT INTO xlutProductType (kcProductType, strProductTypeDesc) VALUES "
                   "(1, 'Cigarette'), (2, 'Filter rod')") &&
           db.exec("INSERT INTO xlutProduct (kcProduct, kcProductType, strProductDesc) VALUES "
                   "('P1', 1, 'King size'), ('P2', 2, 'Acetate rod'), ('NOTYPE', 99, 'Orphan')");
}

// Gives tests that need nothing but an engine one row per engine.
void addEngineRows() {
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgresql") << "postgresql";
}

// Opens the row's target; QVERIFY/QSKIP leave the calling test.
#define OPEN_TARGET(engine, t)                                                                     \
    Target t;                                                                                      \
    if (engine == "sqlite") {                                                                      \
        t.file = std::make_unique<SqliteTestFile>();                                               \
        QVERIFY2(t.file->createFromSchema("target/sqlite.sql"), qPrintable(t.file->error()));      \
        QVERIFY2(t.db.open(t.file->spec()), qPrintable(t.db.firstErrorText()));                    \
    } else {                                                                                       \
        TQC_REQUIRE_PG();                                                                          \
        t.pg = std::make_unique<PgTestDatabase>();                                                 \
        QVERIFY2(t.pg->isReady(), qPrintable(t.pg->error()));                                      \
        QVERIFY2(t.db.open(t.pg->spec()), qPrintable(t.db.firstErrorText()));                      \
        QVERIFY2(runSqlScript(t.db, readSchemaFile("target/postgresql.sql")),                      \
                 qPrintable(t.db.firstErrorText()));                                               \
    }                                                                                              \
    QVERIFY2(addLookups(t.db), qPrintable(t.db.firstErrorText()))

// Holds only the columns tests vary; addBatch fixes machine M7, UDFs WO-1 and Shift B, exclusion 1
// and size 20, which the newest-row check expects back.
struct Batch {
    int id; // kcInspBatch, given so that it can run against the date order
    QString device;
    QDateTime date;
    QString product;
    // Stored in intSourceID and read back by sourceIds, the column the ordering checks compare.
    int sourceId;
};

// The ? parameters bind in list order, so the list follows the unfixed columns of VALUES: ID,
// date, product, device, source ID.
bool addBatch(Database& db, const Batch& b) {
    return db.exec("INSERT INTO xdatInspBatch (kcInspBatch, dtBatchDate, kcMachine, kcProduct, "
                   "kcDevice, kcUDF1, kcUDF2, intSourceID, ExType, intBatchSize) "
                   "VALUES (?, ?, 'M7', ?, ?, 'WO-1', 'Shift B', ?, 1, 20)",
                   {b.id, b.date, b.product, b.device, b.sourceId});
}

// The variadic form lets a braced list with commas pass as one argument, so Batch {...} is built
// in place; on failure QVERIFY2 returns from the calling test.
#define ADD_BATCH(db, ...)                                                                         \
    QVERIFY2(addBatch(db, Batch __VA_ARGS__), qPrintable(db.firstErrorText()))

// Seconds default to 0; the time is local, as for any QDateTime built from a date and a time.
QDateTime at(int year, int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// Reads the display value of one column for every row, top to bottom.
QVariantList column(const BatchHistory& history, int column) {
    QVariantList values;
    for (int row = 0; row < history.rowCount(); ++row)
        values << history.data(history.index(row, column));
    return values;
}

// The Source ID column in row order, which shows both which batches are listed and their order.
QList<int> sourceIds(const BatchHistory& history) {
    QList<int> ids;
    for (const QVariant& id : column(history, BatchHistory::SourceId))
        ids << id.toInt();
    return ids;
}

// The history of one device on one target, with the diagnostic logs switched on.
struct Display {
    explicit Display(Database& db, const QString& device)
        : history(db, settings, logs, systemClock()) {
        settings.mapping.DeviceCode = device;
        logs.setEnabled(true);
    }
    Settings settings;
    DiagnosticLogs logs;
    BatchHistory history;
};

} // namespace

class TestBatchHistory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void showsThisDevicesJoinedBatchesNewestFirst_data();
    void showsThisDevicesJoinedBatchesNewestFirst();
    void keepsTheFiftyNewest_data() { addEngineRows(); }
    void keepsTheFiftyNewest();
    void datesInEnglishWhateverTheLocale_data() { addEngineRows(); }
    void datesInEnglishWhateverTheLocale();
    void newestBatchSurvivesAnEmptyRefresh_data() { addEngineRows(); }
    void newestBatchSurvivesAnEmptyRefresh();
    void unreadableTargetEmptiesTheGridAndLogs_data();
    void unreadableTargetEmptiesTheGridAndLogs();
    void activationNamesTheSourceKeyColumn_data();
    void activationNamesTheSourceKeyColumn();
};

void TestBatchHistory::initTestCase() {
    // Everything below runs under a German default locale: month names must stay English.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// Restores the C locale so that the German default does not outlast this test object.
void TestBatchHistory::cleanupTestCase() {
    QLocale::setDefault(QLocale::c());
}

// Two engines by two device codes; the second holds an apostrophe and blanks and must still match
// only itself.
void TestBatchHistory::showsThisDevicesJoinedBatchesNewestFirst_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("device");
    for (const char* engine : {"sqlite", "postgresql"})
        for (const char* device : {"QC-04", "Line 3's scale"})
            QTest::addRow("%s, %s", engine, device) << engine << device;
}

// Expected: 111 first, then the three batches at 5 March 09:07 by falling batch ID, 13, 12, 10,
// giving 113, 112, 110. The 9 March batches, though newest, are absent: GHOST lacks a product row,
// NOTYPE a product type row, and the other two belong to other device codes.
void TestBatchHistory::showsThisDevicesJoinedBatchesNewestFirst() {
    QFETCH(QString, engine);
    QFETCH(QString, device);
    OPEN_TARGET(engine, t);
    const QList<Batch> batches{
        {11, device, at(2026, 3, 6, 10, 0), "P2", 111}, // newest shown
        // Three at the same time, not inserted in batch ID order: higher batch ID first.
        {13, device, at(2026, 3, 5, 9, 7), "P1", 113},
        {10, device, at(2026, 3, 5, 9, 7), "P1", 110},
        {12, device, at(2026, 3, 5, 9, 7), "P1", 112},
        {20, device, at(2026, 3, 9, 8, 0), "GHOST", 120},  // product without look-up row
        {21, device, at(2026, 3, 9, 8, 0), "NOTYPE", 121}, // product type without look-up row
        {22, "QC-05", at(2026, 3, 9, 8, 0), "P1", 122},    // another device
        {23, "QC-04'", at(2026, 3, 9, 8, 0), "P1", 123},   // a near miss of either code
    };
    for (const Batch& b : batches)
        QVERIFY2(addBatch(t.db, b), qPrintable(t.db.firstErrorText()));

    Display display(t.db, device);
    display.history.UpdateHistory();

    QCOMPARE(sourceIds(display.history), (QList<int>{111, 113, 112, 110}));
    QStringList headings;
    QStringList newest;
    for (int c = 0; c < display.history.columnCount(); ++c) {
        headings << display.history.headerData(c, Qt::Horizontal).toString();
        newest << display.history.data(display.history.index(0, c)).toString();
    }
    // Headings in column order; the date drops its seconds, and Type is the product type's
    // description, Filter rod for P2.
    QCOMPARE(headings, (QStringList{"Batch ID", "Sample Date/Time", "Type", "Product", "Machine",
                                    "UDF1", "UDF2", "Exclusion", "Size", "Source ID"}));
    QCOMPARE(newest, (QStringList{"11", "Mar 06, 2026 10:00", "Filter rod", "P2", "M7", "WO-1",
                                  "Shift B", "1", "20", "111"}));
    // A refresh that succeeds writes nothing to the message log.
    QVERIFY(display.logs.messageLog().rows().isEmpty());
}

// Batch i is stored i minutes past midnight with ID 100−i and source ID i, so the date and ID
// orders are opposite. The fifty newest by date are source IDs 55 down to 6. The oldest five, 1 to
// 5, hold the highest IDs and are still dropped.
void TestBatchHistory::keepsTheFiftyNewest() {
    QFETCH(QString, engine);
    OPEN_TARGET(engine, t);
    // Batch IDs run against the date order.
    for (int i = 1; i <= 55; ++i)
        ADD_BATCH(t.db, {100 - i, "QC-04", at(2026, 1, 1, 0, 0).addSecs(60 * i), "P1", i});

    Display display(t.db, "QC-04");
    display.history.UpdateHistory();

    QList<int> expected;
    for (int i = 55; i > 5; --i)
        expected << i;
    QCOMPARE(sourceIds(display.history), expected);
}

// Month names stay English under the German default from initTestCase, and seconds are cut, not
// rounded: 09:07:59 shows 09:07, and 23:59:59 stays on 31 December.
void TestBatchHistory::datesInEnglishWhateverTheLocale() {
    QFETCH(QString, engine);
    OPEN_TARGET(engine, t);
    int id = 0;
    for (const QDateTime& date : {at(2026, 3, 5, 9, 7, 59), at(2025, 12, 31, 23, 59, 59),
                                  at(2025, 10, 1, 0, 0), at(2025, 5, 17, 14, 30)})
        ADD_BATCH(t.db, {++id, "QC-04", date, "P1", 1});

    Display display(t.db, "QC-04");
    // Attached before the refresh, so it counts every change of the newest-sample text the refresh
    // makes.
    QSignalSpy label(&display.history, &BatchHistory::lastDetectedSampleChanged);
    display.history.UpdateHistory();

    QCOMPARE(column(display.history, BatchHistory::SampleDateTime),
             (QVariantList{"Mar 05, 2026 09:07", "Dec 31, 2025 23:59", "Oct 01, 2025 00:00",
                           "May 17, 2025 14:30"}));
    // The label takes the first row's date, the newest batch, and the signal fires once with that
    // text.
    QCOMPARE(display.history.lastDetectedSample(), QString("Mar 05, 2026 09:07"));
    QCOMPARE(label.size(), 1);
    QCOMPARE(label.first().first().toString(), QString("Mar 05, 2026 09:07"));
}

// The newest batch is chosen by date, not ID: ID 5 on 6 March beats ID 8 on 5 March, then ID 2 on
// 7 March beats both.
void TestBatchHistory::newestBatchSurvivesAnEmptyRefresh() {
    QFETCH(QString, engine);
    OPEN_TARGET(engine, t);
    ADD_BATCH(t.db, {5, "QC-04", at(2026, 3, 6, 10, 0), "P1", 1});
    ADD_BATCH(t.db, {8, "QC-04", at(2026, 3, 5, 10, 0), "P1", 2});

    Display display(t.db, "QC-04");
    display.history.UpdateHistory();
    QCOMPARE(display.history.newestBatchId(), 5);
    QCOMPARE(display.history.shownBatchId(), 5);
    ADD_BATCH(t.db, {2, "QC-04", at(2026, 3, 7, 10, 0), "P1", 3});
    display.history.UpdateHistory();
    QCOMPARE(display.history.newestBatchId(), 2);
    QCOMPARE(display.history.shownBatchId(), 2);
    // One timing row per refresh that found batches, both under frmMain and UpdateDisplay.
    QCOMPARE(display.logs.performanceLog().size(), 2);
    QCOMPARE(display.logs.performanceLog().rows().last().form, QString("frmMain"));
    QCOMPARE(display.logs.performanceLog().rows().last().procedure, QString("UpdateDisplay"));

    // A device without batches: empty grid, the newest batch and its text stay, nothing timed.
    display.settings.mapping.DeviceCode = "QC-99";
    // A refresh that finds no batches empties the grid but keeps the newest and shown IDs and the
    // label, and adds no timing or message row.
    display.history.UpdateHistory();
    QCOMPARE(display.history.rowCount(), 0);
    QCOMPARE(display.history.newestBatchId(), 2);
    QCOMPARE(display.history.shownBatchId(), 2);
    QCOMPARE(display.history.lastDetectedSample(), QString("Mar 07, 2026 10:00"));
    QCOMPARE(display.logs.performanceLog().size(), 2);
    QVERIFY(display.logs.messageLog().rows().isEmpty());
}

void TestBatchHistory::unreadableTargetEmptiesTheGridAndLogs_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("fault");
    for (const char* engine : {"sqlite", "postgresql"})
        for (const char* fault : {"connection closed", "product type table gone"})
            QTest::addRow("%s, %s", engine, fault) << engine << fault;
}

// After a good refresh the target turns unreadable, by a closed connection or by dropping the
// product type table the query joins.
void TestBatchHistory::unreadableTargetEmptiesTheGridAndLogs() {
    QFETCH(QString, engine);
    QFETCH(QString, fault);
    OPEN_TARGET(engine, t);
    ADD_BATCH(t.db, {1, "QC-04", at(2026, 3, 6, 10, 0), "P1", 41});
    Display display(t.db, "QC-04");
    display.history.UpdateHistory();
    QCOMPARE(sourceIds(display.history), QList<int>{41});

    if (fault == "connection closed")
        t.db.close();
    else
        QVERIFY2(t.db.exec("DROP TABLE xlutProductType"), qPrintable(t.db.firstErrorText()));
    // The spy starts only now, so its count covers the failing refresh alone.
    QSignalSpy resets(&display.history, &QAbstractItemModel::modelReset);
    display.history.UpdateHistory();

    // The failure empties the grid with a single model reset and keeps the newest ID and label
    // from the good refresh. It adds no timing row and logs one message under frmMain and
    // UpdateHistory with a non-empty description.
    QCOMPARE(sourceIds(display.history), QList<int>{});
    QCOMPARE(resets.size(), 1);
    QCOMPARE(display.history.newestBatchId(), 1);
    QCOMPARE(display.history.lastDetectedSample(), QString("Mar 06, 2026 10:00"));
    QCOMPARE(display.logs.performanceLog().size(), 1);
    QCOMPARE(display.logs.messageLog().size(), 1);
    const MessageRow& logged = display.logs.messageLog().rows().first();
    QCOMPARE(logged.form, QString("frmMain"));
    QCOMPARE(logged.procedure, QString("UpdateHistory"));
    QVERIFY(!logged.description.isEmpty());
}

// Each source type names its own key column in the message; the value is the source ID of row 0,
// 7002 in every row.
void TestBatchHistory::activationNamesTheSourceKeyColumn_data() {
    QTest::addColumn<QString>("sourceType");
    QTest::addColumn<QString>("message");
    QTest::newRow("SODIM") << "SODIM"
                           << "Source db batch identifier (ReservedCounter): 7002";
    QTest::newRow("KC") << "KC"
                        << "Source db batch identifier (SampleNumber): 7002";
    QTest::newRow("SNUS") << "SNUS"
                          << "Source db batch identifier (SampleID): 7002";
    QTest::newRow("NEO") << "NEO"
                         << "Source db batch identifier (BatchID): 7002";
}

void TestBatchHistory::activationNamesTheSourceKeyColumn() {
    QFETCH(QString, sourceType);
    QFETCH(QString, message);
    // sourceTypeNamed returns an empty optional for an unknown name, caught here before KeyField
    // is read.
    const auto type = sourceTypeNamed(sourceType, 5);
    QVERIFY(type);
    OPEN_TARGET(QString("sqlite"), t);
    Display display(t.db, "QC-04");
    display.history.UpdateHistory();
    // With no batches there is no row 0, so no message.
    QCOMPARE(display.history.activationMessage(0, type->KeyField), std::nullopt);

    ADD_BATCH(t.db, {1, "QC-04", at(2026, 3, 5, 9, 0), "P1", 7001});
    ADD_BATCH(t.db, {2, "QC-04", at(2026, 3, 6, 9, 0), "P1", 7002});
    display.history.UpdateHistory();
    // Row 0 is the newest batch, 6 March with source ID 7002, not the first inserted; row 2 lies
    // past the two rows and gives none.
    QCOMPARE(display.history.activationMessage(0, type->KeyField), std::optional(message));
    QCOMPARE(display.history.activationMessage(2, type->KeyField), std::nullopt);
}

// Runs every slot without a GUI application; the moc include serves the Q_OBJECT class declared in
// this file.
QTEST_GUILESS_MAIN(TestBatchHistory)
#include "tst_batchhistory.moc"
