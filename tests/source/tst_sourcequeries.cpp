/*
 * Checks the SQL that scanQuery, headerQuery and indvQuery build for each source layout, and the
 * rows that ScanPager pages through, by running them against fixture databases. Most tests build a
 * SourceFixture of one layout and store samples through addSample. They then look up the layout's
 * SourceType with sourceTypeNamed and run the built SourceQuery's sql with its bound values.
 * queryTextPerEngine instead compares the built text for a chosen engine without running it.
 * unknownSourceTypeShowsTheMessage checks what SetSourceTypeStrings reports through a
 * ScriptedPrompt. The PostgreSQL row of the paging test is skipped when no server is configured.
 */
#include "PgTestDatabase.h"
#include "ScriptedPrompt.h"
#include "SourceFixture.h"
#include "db/Dialect.h"
#include "source/ScanPager.h"
#include "source/SourceQueries.h"
#include "source/SourceType.h"

#include <QtTest>

#include <optional>

using namespace tqc;

namespace {

// The sample under test is stored at this time, which has no milliseconds, so an asked time of
// 14:05:09.870 still falls in its second.
const QDateTime Base(QDate(2024, 3, 2), QTime(14, 5, 9));

// The measure column each layout gives an individual value in.
QString measureColumn(const QString& type) {
    // Every other layout name falls through to Weight.
    if (type == "QTM")
        return "GW";
    if (type == "NEO")
        return "IndividualWeight";
    return "Weight";
}

// Adds sample number n (1, 2, ...) with the given individual values and machine "M<n>"; returns
// its key as the scan reports it (a number, or text for NEO).
QVariant addSample(SourceFixture& source, int n, const QDateTime& time,
                   const QList<double>& values) {
    // A distinct machine per sample lets a header row be matched back to the sample it belongs to.
    const QString machine = QStringLiteral("M%1").arg(n);
    QList<Columns> rows;
    for (double value : values)
        rows << Columns{{measureColumn(source.type()), value}};
    const QString type = source.type();
    bool added = false;
    // The test chooses the key 100 + n for the layouts that take one, e.g. 102 for sample 2. NEO
    // replaces it with the text B-2, and the loaded layouts use the key the database assigns.
    QVariant key = 100 + n;
    if (type == "SODIM") {
        added = source.addSodimSample(100 + n, time, {{"Machine", machine}}, rows);
    } else if (type == "KC") {
        added = source.addKcSample(100 + n, time, {{"Machine", machine}}, rows);
    } else if (type == "NEO") {
        key = QStringLiteral("B-%1").arg(n);
        added = source.addNeoBatch(key.toString(), time, machine, rows);
    } else {
        // SNUS and QTM get their key from the database; on failure added stays false, so the 0
        // held in key is never returned.
        const auto id = source.addLoadedSample(time, {{"Machine", machine}}, rows);
        added = id.has_value();
        key = id.value_or(0);
    }
    // The fixture's message is logged here because the caller only sees the invalid QVariant.
    if (!added)
        qWarning("%s", qPrintable(source.error()));
    return added ? key : QVariant();
}

// Text keys go in the second member with 0 as the number, and numeric keys in the first with empty
// text, the same forms as {0, key} and {123, {}} below.
SampleKey sampleKey(const SourceType& type, const QVariant& key) {
    return type.KeyIsText ? SampleKey{0, key.toString()} : SampleKey{key.toInt(), {}};
}

// NEO's header query takes the maker name from a joined table under the alias MakerName. The other
// layouts store Machine with the sample's header.
QString headerMachineColumn(const QString& type) {
    return type == "NEO" ? "MakerName" : "Machine";
}

} // namespace

class TestSourceQueries : public QObject {
    Q_OBJECT
private slots:
    void scanReadsTheNewestSamplesNewestFirst_data();
    void scanReadsTheNewestSamplesNewestFirst();
    void pagesGoOnWhereTheLastEnded_data();
    void pagesGoOnWhereTheLastEnded();
    void headerFindsOneSample_data();
    void headerFindsOneSample();
    void individualsComeInOrder_data();
    void individualsComeInOrder();
    void textKeyWithApostrophe();
    void queryTextPerEngine_data();
    void queryTextPerEngine();
    void unknownSourceTypeShowsTheMessage_data();
    void unknownSourceTypeShowsTheMessage();

private:
    // Gives a data-driven test one row for each of the five layouts, named after the layout.
    static void addTypeColumn();
};

void TestSourceQueries::addTypeColumn() {
    QTest::addColumn<QString>("type");
    for (const char* type : {"SODIM", "KC", "QTM", "SNUS", "NEO"})
        QTest::newRow(type) << QString(type);
}

void TestSourceQueries::scanReadsTheNewestSamplesNewestFirst_data() {
    addTypeColumn();
}

void TestSourceQueries::scanReadsTheNewestSamplesNewestFirst() {
    QFETCH(QString, type);
    SourceFixture source(type);
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    // Stored out of time order: sample n is n minutes after Base.
    QMap<int, QVariant> keys;
    // The samples are inserted as 2, 4, 1, 3, so only an ordering by time, not insertion order,
    // yields 4, 3, 2.
    for (int n : {2, 4, 1, 3})
        keys[n] = addSample(source, n, Base.addSecs(60 * n), {0.7});
    // An invalid key means a fixture helper failed, and addSample has already logged why.
    QVERIFY(!keys.values().contains(QVariant()));
    // Sample 999 is marked reserved and is ten minutes after Base, newer than every other sample,
    // yet it must not be returned.
    if (type == "SODIM") // a taken sample never shows, however new
        QVERIFY(source.addSodimSample(999, Base.addSecs(600), {}, {{{"Weight", 1.0}}}, true));

    // The 3 is the scan's row limit (the query-text rows show 5 becoming TOP 5 or LIMIT 5), so of
    // samples 1 to 4 only 4, 3 and 2 come back.
    const SourceType vocabulary = *sourceTypeNamed(type, 3);
    const SourceQuery scan = scanQuery(vocabulary, source.db().dialect());
    const auto rows = source.db().query(scan.sql, scan.values);
    QVERIFY2(rows, qPrintable(source.db().firstErrorText()));
    QCOMPARE(rows->size(), 3);
    // Row i holds sample 4 - i: row 0 is sample 4 at Base + 240 s, and row 2 is sample 2 at Base +
    // 120 s.
    for (int i = 0; i < 3; ++i) {
        const int n = 4 - i;
        QCOMPARE(rows->at(i).value(vocabulary.KeyField), keys[n]);
        QCOMPARE(dateTimeFromDb(rows->at(i).value(vocabulary.TimeField)), Base.addSecs(60 * n));
    }
}

void TestSourceQueries::pagesGoOnWhereTheLastEnded_data() {
    QTest::addColumn<Engine>("engine");
    QTest::newRow("SQLite") << Engine::Sqlite;
    QTest::newRow("PostgreSQL") << Engine::Postgres;
}

// Samples that share a time stamp, or its second, across the end of a page: each is read once,
// newest first. A server's timestamps keep fractions that the page's bound value does not.
void TestSourceQueries::pagesGoOnWhereTheLastEnded() {
    QFETCH(Engine, engine);
    SourceFixture file("KC");
    QVERIFY2(file.isReady(), qPrintable(file.error()));
    // The server database must outlive serverSource's use of it, so it is held for the whole test.
    std::optional<PgTestDatabase> server;
    Database serverSource;
    Database* source = &file.db();
    if (engine == Engine::Postgres) {
        // Skips only this row when TQC_PG_HOST is unset; an unreachable server fails below.
        TQC_REQUIRE_PG();
        server.emplace();
        QVERIFY2(server->isReady(), qPrintable(server->error()));
        QVERIFY2(serverSource.open(server->spec()), qPrintable(serverSource.firstErrorText()));
        source = &serverSource;
    } else {
        // The file's SampleData is dropped and recreated with just the two columns the pager
        // reads, so Time can hold text with milliseconds.
        QVERIFY(source->exec("DROP TABLE SampleData"));
    }
    // timestamp(3) keeps the milliseconds on the server, and the file stores the same values as
    // text.
    QVERIFY(source->exec(engine == Engine::Postgres
                             ? "CREATE TABLE SampleData (SampleNumber integer, Time timestamp(3))"
                             : "CREATE TABLE SampleData (SampleNumber INTEGER, Time TEXT)"));
    // Read newest first in pages of 2, the pages end at samples 6, 4 and 2. Sample 4 shares its
    // exact time with 3, and 2 shares its second with 1, so each next page must start at the right
    // row either way.
    const QStringList times{"10:00:00.000", "10:00:00.500", "10:00:01.000", "10:00:01.000",
                            "10:00:01.700", "10:00:02.000", "10:00:03.250"}; // of samples 1..7
    for (int n = 1; n <= times.size(); ++n)
        QVERIFY(source->exec("INSERT INTO SampleData (SampleNumber, Time) VALUES (?, ?)",
                             {n, QString("2024-03-02 " + times[n - 1])}));

    const SourceType vocabulary = *sourceTypeNamed("KC", 5);
    ScanPager pager(*source, vocabulary);
    QList<int> keys;
    // The cap of 10 pages ends the loop should atEnd never become true; seven rows take four
    // pages.
    for (int page = 0; page < 10 && !pager.atEnd(); ++page) {
        const auto rows = pager.next(2);
        QVERIFY2(rows, qPrintable(source->firstErrorText()));
        for (const QSqlRecord& row : *rows)
            keys << row.value(vocabulary.KeyField).toInt();
    }
    QCOMPARE(keys, (QList<int>{7, 6, 5, 4, 3, 2, 1}));
}

void TestSourceQueries::headerFindsOneSample_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QTime>("askedTime"); // the sample is stored at 14:05:09
    QTest::addColumn<bool>("found");
    for (const char* type : {"SODIM", "KC", "QTM", "SNUS", "NEO"}) {
        QTest::addRow("%s at its time", type) << QString(type) << QTime(14, 5, 9) << true;
        QTest::addRow("%s with milliseconds", type)
            << QString(type) << QTime(14, 5, 9, 870) << true;
        // One second later must miss: the header query bounds the time from the asked second up to
        // the next second.
        QTest::addRow("%s a second later", type) << QString(type) << QTime(14, 5, 10) << false;
    }
}

void TestSourceQueries::headerFindsOneSample() {
    QFETCH(QString, type);
    QFETCH(QTime, askedTime);
    QFETCH(bool, found);
    SourceFixture source(type);
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    // An earlier sample is also stored, so the query has to select by key rather than return the
    // only row.
    addSample(source, 1, Base.addSecs(-60), {0.5});
    const QVariant key = addSample(source, 2, Base, {0.6, 0.7});
    QVERIFY(key.isValid());

    const SourceType vocabulary = *sourceTypeNamed(type, 5);
    const SourceQuery header =
        headerQuery(vocabulary, source.db().dialect(), sampleKey(vocabulary, key),
                    QDateTime(Base.date(), askedTime));
    const auto rows = source.db().query(header.sql, header.values);
    QVERIFY2(rows, qPrintable(source.db().firstErrorText()));
    QCOMPARE(rows->size(), found ? 1 : 0);
    if (found) {
        QCOMPARE(rows->first().value(vocabulary.KeyField), key);
        QCOMPARE(rows->first().value(headerMachineColumn(type)).toString(), QString("M2"));
    }
}

void TestSourceQueries::individualsComeInOrder_data() {
    addTypeColumn();
}

void TestSourceQueries::individualsComeInOrder() {
    QFETCH(QString, type);
    SourceFixture source(type);
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    addSample(source, 1, Base.addSecs(-60), {9.0});
    // The values are deliberately unsorted, so only the stored order 0.71, 0.72, 0.70 passes, not
    // an ordering by value.
    const QVariant key = addSample(source, 2, Base, {0.71, 0.72, 0.70});
    QVERIFY(key.isValid());

    const SourceType vocabulary = *sourceTypeNamed(type, 5);
    const SourceQuery indv = indvQuery(vocabulary, sampleKey(vocabulary, key));
    const auto rows = source.db().query(indv.sql, indv.values);
    QVERIFY2(rows, qPrintable(source.db().firstErrorText()));
    QList<double> values;
    QList<int> counters;
    for (const QSqlRecord& row : *rows) {
        values << row.value(measureColumn(type)).toDouble();
        // Counters are compared only for layouts with an order field. The fixture numbers
        // individuals 1, 2, 3 from their list position.
        if (vocabulary.hasIndvOrderField())
            counters << row.value(vocabulary.IndvOrderField).toInt();
    }
    QCOMPARE(values, (QList<double>{0.71, 0.72, 0.70}));
    if (vocabulary.hasIndvOrderField())
        QCOMPARE(counters, (QList<int>{1, 2, 3}));
}

// NEO keys are text and may hold any character; the results come in the order of Created.
void TestSourceQueries::textKeyWithApostrophe() {
    SourceFixture source("NEO");
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    // The apostrophes make the test fail if the key is pasted into the SQL text instead of being
    // bound as a value.
    const QString key = "O'Brien's batch";
    // The Created times are reversed against list order (84.1 at +30 s, 83.9 at +10 s), so
    // ordering by Created puts 83.9 first.
    QVERIFY2(source.addNeoBatch(key, Base, "Maker 'A'",
                                {{{"Length", 84.1}, {"Created", Base.addSecs(30)}},
                                 {{"Length", 83.9}, {"Created", Base.addSecs(10)}}}),
             qPrintable(source.error()));
    // A second batch whose key is a prefix of the first must not be matched.
    QVERIFY(source.addNeoBatch("O", Base, "Maker 'A'", {{{"Length", 1.0}}}));

    const SourceType neo = *sourceTypeNamed("NEO", 5);
    const SourceQuery header = headerQuery(neo, source.db().dialect(), {0, key}, Base);
    const auto headerRows = source.db().query(header.sql, header.values);
    QVERIFY2(headerRows, qPrintable(source.db().firstErrorText()));
    QCOMPARE(headerRows->size(), 1);
    QCOMPARE(headerRows->first().value("BatchID").toString(), key);
    QCOMPARE(headerRows->first().value("MakerName").toString(), QString("Maker 'A'"));

    const SourceQuery indv = indvQuery(neo, {0, key});
    const auto results = source.db().query(indv.sql, indv.values);
    QVERIFY2(results, qPrintable(source.db().firstErrorText()));
    QCOMPARE(results->size(), 2);
    QCOMPARE(results->at(0).value("Length").toDouble(), 83.9);
    QCOMPARE(results->at(1).value("Length").toDouble(), 84.1);
    // The row width is set by the full measure list, not by the measures the batch stored; this
    // batch stored only Length.
    QCOMPARE(results->at(0).count(), 3 + neoMeasureNames().size());
}

void TestSourceQueries::queryTextPerEngine_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("query"); // scan, page (older than Base), header or indv
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("boundValues");

    // Each row pins the exact text. The SqlServer engine places the limit as TOP after SELECT, and
    // PostgreSQL as LIMIT at the end.
    QTest::newRow("KC scan, SQL Server")
        << "KC" << Engine::SqlServer << "scan"
        << "SELECT TOP 5 SampleNumber, Time from SampleData ORDER BY Time DESC, SampleNumber DESC"
        << 0;
    QTest::newRow("KC scan, PostgreSQL")
        << "KC" << Engine::Postgres << "scan"
        << "SELECT SampleNumber, Time from SampleData ORDER BY Time DESC, SampleNumber DESC LIMIT 5"
        << 0;
    // A page bounds time with <=, so rows that share the previous page's last time are still
    // reachable.
    QTest::newRow("KC scan page, PostgreSQL")
        << "KC" << Engine::Postgres << "page"
        << "SELECT SampleNumber, Time from SampleData Where Time <= ? ORDER BY Time DESC, "
           "SampleNumber DESC LIMIT 5"
        << 1;
    // SODIM stores one row per rod. Grouping and keeping only the group whose IsLastRod is 1
    // yields one row per sample, and ReservedFlag = 0 leaves reserved samples out.
    QTest::newRow("SODIM scan page, SQL Server")
        << "SODIM" << Engine::SqlServer << "page"
        << "SELECT TOP 5 ReservedCounter, DateTime from QualityTests Where ReservedFlag = 0 AND "
           "DateTime <= ? GROUP BY ReservedCounter, DateTime, QualityTests.IsLastRod Having "
           "QualityTests.IsLastRod = 1 ORDER BY DateTime DESC, ReservedCounter DESC"
        << 1;
    QTest::newRow("KC individuals")
        << "KC" << Engine::Sqlite << "indv"
        << "SELECT * from RodData WHERE SampleNumber = ? AND Rod > 0 Order By Rod" << 1;
    QTest::newRow("KC header, server: key and time")
        << "KC" << Engine::SqlServer << "header"
        << "SELECT * from SampleData WHERE SampleNumber = ? AND Time >= ? AND Time < ?" << 3;
    // On a server the NEO header matches by BatchID alone, so only the key is bound.
    QTest::newRow("NEO header, server: no time criterion")
        << "NEO" << Engine::SqlServer << "header"
        << "SELECT Batch.BatchID, Batch.DateTimeStart, Maker.MakerName AS MakerName from Batch "
           "INNER JOIN Maker ON Batch.MakerID = Maker.MakerID WHERE Batch.BatchID = ? AND "
           "Batch.IsDeleted = 0 AND Batch.IsComplete <> 0 AND Batch.CollectionType = 'Normal'"
        << 1;
    QTest::newRow("NEO header, local file: time criterion")
        << "NEO" << Engine::Sqlite << "header"
        << "SELECT Batch.BatchID, Batch.DateTimeStart, Maker.MakerName AS MakerName from Batch "
           "INNER JOIN Maker ON Batch.MakerID = Maker.MakerID WHERE Batch.BatchID = ? AND "
           "Batch.IsDeleted = 0 AND Batch.IsComplete <> 0 AND Batch.CollectionType = 'Normal' "
           "AND DateTimeStart >= ? AND DateTimeStart < ?"
        << 3;
}

void TestSourceQueries::queryTextPerEngine() {
    QFETCH(QString, type);
    QFETCH(Engine, engine);
    QFETCH(QString, query);
    QFETCH(QString, sql);
    QFETCH(int, boundValues);
    const SourceType vocabulary = *sourceTypeNamed(type, 5);
    // A Dialect built from the engine alone is enough here, since the text is compared and never
    // run.
    const Dialect dialect(engine);
    // A key of the kind the layout uses; its value is bound but never compared.
    const SampleKey key = vocabulary.KeyIsText ? SampleKey{0, "B1"} : SampleKey{123, {}};
    const SourceQuery built = query == "scan"     ? scanQuery(vocabulary, dialect)
                              : query == "page"   ? scanQuery(vocabulary, dialect, {5, Base})
                              : query == "header" ? headerQuery(vocabulary, dialect, key, Base)
                                                  : indvQuery(vocabulary, key);
    QCOMPARE(built.sql, sql);
    QCOMPARE(built.values.size(), boundValues);
    if (boundValues == 3) { // key, then the second of the sample time and the next one
        QCOMPARE(built.values.at(1).toDateTime(), Base);
        QCOMPARE(built.values.at(2).toDateTime(), Base.addSecs(1));
    }
}

void TestSourceQueries::unknownSourceTypeShowsTheMessage_data() {
    QTest::addColumn<QString>("dbSourceType");
    QTest::addColumn<bool>("known");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("lower case") << "kc" << false;
    QTest::newRow("other") << "ACCESS" << false;
    QTest::newRow("QTM shares the SNUS vocabulary") << "QTM" << true;
}

void TestSourceQueries::unknownSourceTypeShowsTheMessage() {
    QFETCH(QString, dbSourceType);
    QFETCH(bool, known);
    ScriptedPrompt prompt;
    // An unknown name produces no type and a message through the prompt. The match is
    // case-sensitive, so kc is rejected.
    const auto type = SetSourceTypeStrings(dbSourceType, 5, prompt);
    QCOMPARE(type.has_value(), known);
    if (known) {
        QVERIFY(prompt.informed.isEmpty());
        // SampleID is the SNUS key field, which QTM shares; the loaded-sample fixture keys on it
        // too.
        QCOMPARE(type->KeyField, QString("SampleID"));
    } else {
        QCOMPARE(prompt.informed,
                 QStringList{"An incorrect source database type has been assigned.  Please "
                             "re-check the option settings."});
    }
}

QTEST_GUILESS_MAIN(TestSourceQueries)
#include "tst_sourcequeries.moc"
