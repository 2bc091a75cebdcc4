/*
 * Exercises source-database editing on fixture databases: the editor layout per type, the file
 * size text, compaction of the SQLite file, deleting all records, and row editing through
 * SourceTableModel. addSample gives every type the same data shape, so counts can be predicted:
 * sample n is stamped n minutes after Base, has Machine 'M<n>' and has rods weighing n plus
 * rod/100. Several tests install a trigger that aborts a DELETE, forcing a failure midway so they
 * can check that nothing was half-applied.
 */
#include "SourceFixture.h"
#include "log/DiagnosticLogs.h"
#include "source/SourceCompaction.h"
#include "source/SourceEditing.h"
#include "source/SourceTableModel.h"

#include <QtTest>

using namespace tqc;

namespace {

// Fixed, so sample times and the ordering by Time are the same on every run.
const QDateTime Base(QDate(2026, 3, 5), QTime(8, 0));

// Sample n (1, 2, ...) of the fixture's type with `rods` individual rows weighing n.rod.
bool addSample(SourceFixture& source, int n, int rods) {
    QList<Columns> rows;
    for (int rod = 1; rod <= rods; ++rod)
        rows << Columns{{"Weight", n + rod / 100.0}};
    const QDateTime time = Base.addSecs(60 * n);
    const Columns header{{"Machine", QStringLiteral("M%1").arg(n)}};
    // SODIM and KC samples are written with the explicit number n. Other types get their key from
    // addLoadedSample, whose optional is reduced to success or failure.
    if (source.type() == "SODIM")
        return source.addSodimSample(n, time, header, rows);
    if (source.type() == "KC")
        return source.addKcSample(n, time, header, rows);
    return source.addLoadedSample(time, header, rows).has_value();
}

qint64 countOf(Database& db, const QString& table) {
    // A failed query gives -1, which never equals an expected count. The table text is appended
    // unquoted, so callers can pass 'Table WHERE ...' to count a subset.
    return db.queryValue("SELECT COUNT(*) FROM " + table).value_or(-1).toLongLong();
}

// Every row of the KC tables as text, in key order: what must survive a compaction unchanged.
QStringList kcContents(Database& db) {
    QStringList lines;
    for (const QString& sql :
         {QStringLiteral("SELECT * FROM SampleData ORDER BY SampleNumber"),
          QStringLiteral("SELECT * FROM RodData ORDER BY SampleNumber, Rod")}) {
        // Each row becomes one line of cells joined by '|', sample rows first, then rod rows. A
        // failed query contributes no lines.
        for (const QSqlRecord& record : db.query(sql).value_or(Rows{})) {
            QStringList cells;
            for (int i = 0; i < record.count(); ++i)
                cells << record.value(i).toString();
            lines << cells.join('|');
        }
    }
    return lines;
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    // An unreadable or missing file gives an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSourceEditing : public QObject {
    Q_OBJECT
private slots:
    void layoutsByType_data();
    void layoutsByType();
    void fileSizeInMebibytes();
    void compactionKeepsEveryRow_data();
    void compactionKeepsEveryRow();
    void failedCompactionLeavesTheFileAsItWas();
    void compactionGivesUpAfterAnotherWrite();
    void deleteAllEmptiesSamplesAndIndividuals_data();
    void deleteAllEmptiesSamplesAndIndividuals();
    void deleteAllIsOneTransaction();
    void individualsOfOneSampleOnly();
    void editsAndDeletionsReachTheFile();
    void deletedSampleTakesItsIndividuals();

private:
    // Passed to each SourceEditing the tests construct.
    DiagnosticLogs m_logs;
};

void TestSourceEditing::layoutsByType_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("samples");
    QTest::addColumn<QString>("individuals");
    QTest::newRow("SODIM: one table") << "SODIM"
                                      << "QualityTests"
                                      << "";
    QTest::newRow("KC") << "KC"
                        << "SampleData"
                        << "RodData";
    QTest::newRow("SNUS") << "SNUS"
                          << "SampleData"
                          << "SampleIndv";
    QTest::newRow("QTM") << "QTM"
                         << "SampleData"
                         << "SampleIndv";
}

void TestSourceEditing::layoutsByType() {
    QFETCH(QString, type);
    const std::optional<SourceEditorLayout> layout = editorLayoutOf(type);
    QVERIFY(layout);
    QTEST(layout->sampleTable, "samples");
    QTEST(layout->indvTable, "individuals");
    // Holds in every row: NEO and an empty type name yield no editor layout.
    QVERIFY(!editorLayoutOf("NEO"));
    QVERIFY(!editorLayoutOf(""));
}

void TestSourceEditing::fileSizeInMebibytes() {
    QTemporaryDir dir;
    const QString path = dir.filePath("source.db");
    // The file has not been created yet and still reads as 0.00.
    QCOMPARE(fileSizeMBText(path), QStringLiteral("0.00"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 3 * 1024 * 1024 / 2 = 1,572,864 bytes, which must show as 1.50, so the text divides by 1024
    // * 1024 and keeps two decimals.
    file.write(QByteArray(3 * 1024 * 1024 / 2, 'x'));
    file.close();
    QCOMPARE(fileSizeMBText(path), QStringLiteral("1.50"));
}

void TestSourceEditing::compactionKeepsEveryRow_data() {
    QTest::addColumn<bool>("leftover");
    QTest::newRow("first attempt") << false;
    QTest::newRow("a temporary file from an earlier attempt") << true;
}

void TestSourceEditing::compactionKeepsEveryRow() {
    QFETCH(bool, leftover);
    SourceFixture source("KC");
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    QVERIFY(source.db().begin()); // one write to the disk for all the rows
    for (int n = 1; n <= 40; ++n)
        QVERIFY2(addSample(source, n, 25), qPrintable(source.error()));
    QVERIFY(source.db().commit());
    // 40 samples of 25 rods make 1000 rods. Deleting the rods of samples 11 to 40 leaves 250 and
    // frees pages, which the compaction should then give back.
    QVERIFY(source.db().exec("DELETE FROM RodData WHERE SampleNumber > 10"));
    const QStringList before = kcContents(source.db());
    const qint64 sizeBefore = QFileInfo(source.path()).size();
    const QString temp = compactionTempPath(source.path());
    // A stale non-database file at the temporary path must be cleared away rather than reused or
    // reported as a failure.
    if (leftover) {
        QFile stale(temp);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("not a database");
    }

    int reopened = 0;
    // The first callback closes the fixture's connection and returns true. The second reopens it
    // and counts its calls, which must come to exactly one after a successful compaction.
    SourceEditing editing(source.spec(), "KC", m_logs,
                          {[&source] {
                               source.db().close();
                               return true;
                           },
                           [&source, &reopened] {
                               ++reopened;
                               source.db().open(source.spec());
                           }});
    QVERIFY(editing.open());
    const std::optional<QString> failure = editing.compactDatabase();
    QVERIFY2(!failure, qPrintable(failure.value_or("")));

    QCOMPARE(reopened, 1);
    QVERIFY(source.db().isOpen() && editing.db().isOpen());
    // Every row, cell for cell, matches what was read before, now through the reopened fixture
    // connection. The next check expects 10 samples × 25 rods = 250.
    QCOMPARE(kcContents(source.db()), before);
    QCOMPARE(countOf(editing.db(), "RodData"), 10 * 25);
    QVERIFY(QFileInfo(source.path()).size() < sizeBefore);
    // No temporary copy remains, including the stale one planted above.
    QVERIFY(!QFileInfo::exists(temp));
}

void TestSourceEditing::failedCompactionLeavesTheFileAsItWas() {
    SourceFixture source("KC");
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    for (int n = 1; n <= 5; ++n)
        QVERIFY2(addSample(source, n, 10), qPrintable(source.error()));
    // Closed before the bytes are read, so the whole file can be compared byte for byte after the
    // failed attempt.
    source.db().close();
    const QByteArray before = bytesOf(source.path());
    // Something the compaction cannot clear away stands where its copy would go.
    QVERIFY(QDir().mkpath(compactionTempPath(source.path()) + "/in-use"));

    // No callbacks and no open() call here. The editing connection is still expected to be open
    // after the failure.
    SourceEditing editing(source.spec(), "KC", m_logs);
    const std::optional<QString> failure = editing.compactDatabase();
    QVERIFY(failure);
    // The failure text must name the temporary path that was in the way.
    QVERIFY(failure->contains(compactionTempPath(source.path())));
    QCOMPARE(bytesOf(source.path()), before);
    QVERIFY(editing.db().isOpen());
    // 5 samples × 10 rods = 50, all still readable.
    QCOMPARE(countOf(editing.db(), "RodData"), 50);
}

void TestSourceEditing::compactionGivesUpAfterAnotherWrite() {
    SourceFixture source("KC");
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    QVERIFY(addSample(source, 1, 3));
    // The instrument keeps its own connection and stores a sample while the copy is made.
    const std::optional<QString> failure =
        compactSqliteFile(source.spec(), [&source] { QVERIFY(addSample(source, 2, 3)); });
    QVERIFY(failure && failure->contains("changed by another program"));
    // The write made during the copy is kept: both samples are in the file, and the temporary copy
    // has been removed.
    QCOMPARE(countOf(source.db(), "SampleData"), 2);
    QVERIFY(!QFileInfo::exists(compactionTempPath(source.path())));
}

void TestSourceEditing::deleteAllEmptiesSamplesAndIndividuals_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("tables");
    QTest::newRow("SODIM") << "SODIM" << QStringList{"QualityTests"};
    QTest::newRow("KC") << "KC" << QStringList{"SampleData", "RodData"};
    QTest::newRow("SNUS") << "SNUS" << QStringList{"SampleData", "SampleIndv"};
}

void TestSourceEditing::deleteAllEmptiesSamplesAndIndividuals() {
    QFETCH(QString, type);
    QFETCH(QStringList, tables);
    SourceFixture source(type);
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    for (int n = 1; n <= 3; ++n)
        QVERIFY2(addSample(source, n, 4), qPrintable(source.error()));
    SourceEditing editing(source.spec(), type, m_logs);
    QVERIFY(editing.open());
    // When deleteAllRecords returns false, failure() holds the reason, printed here.
    QVERIFY2(editing.deleteAllRecords(), qPrintable(editing.failure()));
    for (const QString& table : tables)
        QCOMPARE(countOf(source.db(), table), 0);
}

void TestSourceEditing::deleteAllIsOneTransaction() {
    SourceFixture source("SNUS");
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    for (int n = 1; n <= 3; ++n)
        QVERIFY2(addSample(source, n, 4), qPrintable(source.error()));
    // The individuals refuse to go, after the samples have gone.
    QVERIFY(source.db().exec("CREATE TRIGGER KeepIndividuals BEFORE DELETE ON SampleIndv "
                             "BEGIN SELECT RAISE(ABORT, 'individuals are kept'); END"));
    SourceEditing editing(source.spec(), "SNUS", m_logs);
    QVERIFY(editing.open());
    // The trigger's RAISE(ABORT) makes the delete fail, and its message must reach failure().
    QVERIFY(!editing.deleteAllRecords());
    QVERIFY(editing.failure().contains("individuals are kept"));
    // 3 samples and 3 × 4 = 12 individuals remain, so the sample rows already deleted were rolled
    // back with the rest.
    QCOMPARE(countOf(source.db(), "SampleData"), 3);
    QCOMPARE(countOf(source.db(), "SampleIndv"), 12);
}

void TestSourceEditing::individualsOfOneSampleOnly() {
    SourceFixture source("KC");
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    // Samples 1, 2 and 3 get 3, 5 and 2 rods.
    QVERIFY(addSample(source, 1, 3) && addSample(source, 2, 5) && addSample(source, 3, 2));
    SourceTableModel rods(source.db());
    // Sorted by Rod ascending and filtered on SampleNumber = 2: only sample 2's 5 rods, numbered 1
    // to 5.
    QVERIFY(rods.load({"RodData", "Rod", Qt::AscendingOrder, "SampleNumber", 2}));
    QCOMPARE(rods.rowCount(), 5);
    for (int row = 0; row < rods.rowCount(); ++row) {
        QCOMPARE(rods.value(row, "SampleNumber").toInt(), 2);
        QCOMPARE(rods.value(row, "Rod").toInt(), row + 1);
    }
    // A column that is not a plain name never reaches the statement.
    QVERIFY(!rods.load({"RodData", "Rod", Qt::AscendingOrder, "SampleNumber; --", 2}));
    // A refused load leaves the model empty instead of keeping the previous rows.
    QCOMPARE(rods.rowCount(), 0);
}

void TestSourceEditing::editsAndDeletionsReachTheFile() {
    SourceFixture source("KC");
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    QVERIFY(addSample(source, 1, 1) && addSample(source, 2, 1));
    SourceTableModel samples(source.db());
    // Sorted by Time descending: sample 2 at Base + 120 s comes before sample 1 at Base + 60 s.
    QVERIFY(samples.load({"SampleData", "Time", Qt::DescendingOrder, {}, {}}));
    QCOMPARE(samples.value(0, "SampleNumber").toInt(), 2); // newest first
    // Relies on Machine being the third column of the KC fixture's SampleData. Otherwise machine
    // is -1 and the next check fails.
    const int machine = samples.headerData(2, Qt::Horizontal).toString() == "Machine" ? 2 : -1;
    QVERIFY(machine > 0);
    // Counts failed signals only from here on, so just the refused edit below is seen.
    QSignalSpy failures(&samples, &SourceTableModel::failed);

    QVERIFY(samples.setData(samples.index(0, machine), "M9"));
    QCOMPARE(
        source.db().queryValue("SELECT Machine FROM SampleData WHERE SampleNumber = 2")->toString(),
        QStringLiteral("M9"));
    // An empty cell stores NULL; a value the table refuses leaves the row as it was.
    QVERIFY(samples.setData(samples.index(0, machine), ""));
    QVERIFY(
        source.db().queryValue("SELECT Machine FROM SampleData WHERE SampleNumber = 2")->isNull());
    // Column 0 refuses text: setData returns false, emits failed exactly once, and the row keeps
    // its values.
    QVERIFY(!samples.setData(samples.index(0, 0), "not a number"));
    QCOMPARE(failures.size(), 1);
    QCOMPARE(samples.value(0, "SampleNumber").toInt(), 2);

    // Row 1 is the older sample 1, so it must disappear from both the model and the file.
    QVERIFY(samples.removeRow(1));
    QCOMPARE(samples.rowCount(), 1);
    QCOMPARE(countOf(source.db(), "SampleData WHERE SampleNumber = 1"), 0);
    QCOMPARE(countOf(source.db(), "SampleData"), 1);
}

// The individuals go with their sample in one transaction: a sample number used again later
// finds no rods left over, and a refused part deletes nothing.
void TestSourceEditing::deletedSampleTakesItsIndividuals() {
    SourceFixture source("KC");
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    QVERIFY(addSample(source, 1, 3) && addSample(source, 2, 4));
    // Loads the samples newest first, with RodData linked by SampleNumber, so removing a sample
    // also removes its rods.
    const auto linked = [](SourceTableModel& samples) {
        return samples.load({"SampleData", "Time", Qt::DescendingOrder, {}, {}},
                            {"RodData", "SampleNumber"});
    };
    SourceTableModel samples(source.db());
    QVERIFY(linked(samples));
    // Row 0 is sample 2 with its 4 rods; sample 1's 3 rods must stay.
    QVERIFY(samples.removeRow(0));
    QCOMPARE(countOf(source.db(), "RodData WHERE SampleNumber = 2"), 0);
    QCOMPARE(countOf(source.db(), "RodData WHERE SampleNumber = 1"), 3);
    // Reusing number 2 brings the total to 3 + 4 = 7 rods, none left over from the deleted sample.
    QVERIFY2(addSample(source, 2, 4), qPrintable(source.error()));

    QVERIFY(source.db().exec("CREATE TRIGGER KeepRods BEFORE DELETE ON RodData "
                             "BEGIN SELECT RAISE(ABORT, 'rods are kept'); END"));
    // Reloaded so that row 0 is the re-added sample 2.
    QVERIFY(linked(samples));
    QSignalSpy failures(&samples, &SourceTableModel::failed);
    // The trigger aborts the rod delete, and the sample delete in the same transaction is undone,
    // so both samples and all 7 rods remain.
    QVERIFY(!samples.removeRow(0));
    QCOMPARE(failures.size(), 1);
    QCOMPARE(samples.rowCount(), 2);
    QCOMPARE(countOf(source.db(), "SampleData"), 2);
    QCOMPARE(countOf(source.db(), "RodData"), 7);

    // A link column the table does not have is refused before anything is read.
    QVERIFY(!samples.load({"SampleData", "Time", Qt::DescendingOrder, {}, {}},
                          {"RodData", "NoSuchColumn"}));
}

QTEST_GUILESS_MAIN(TestSourceEditing)
#include "tst_sourceediting.moc"
