/*
 * Drives random mutations of small SNUS and QTM inputs through the text decoder, the line
 * splitter, the field and date helpers and both parsers, against two SQLite sources prepared by
 * SourceFixture. One seeded Mutator picks the layout, the seed input, every mutation step and the
 * day/month order, so the same TQC_FUZZ_SEED replays the same run. Around each parse the test
 * counts SampleData and SampleIndv rows. It fails, printing the input as hex, unless exactly one
 * sample was added when the outcome says stored, and no sample and no individual when it does not.
 * Both sources are emptied every 5000 executions, and a closing line reports the rate.
 */
#include "SourceFixture.h"
#include "fileload/DataFileDates.h"
#include "fileload/DataFileParsers.h"
#include "fileload/DataFileText.h"
#include "fileload/DelimitedField.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace tqc;

// Random-input run of the two parsers (built with the sanitizers): well-formed files mutated at
// random, fed to the parsers against real SQLite sources. Besides not crashing, every file must
// store its whole sample or nothing. TQC_FUZZ_EXECUTIONS (default 10000) and TQC_FUZZ_SEED
// (default 1) set the run; bench/fuzz_parsers.sh runs it long.
namespace {

// SNUS seeds. The parser is handed only the first decoded line (lines.value(0)), so the text after
// the newline in the third seed reaches it only when a mutation removes that line break.
const QList<QByteArray> SnusSeeds = {
    "M1,P1,,01/05/2024 10:00,3,0.71,0.72,0.70,20\r\n",
    "M1,P1,c,2024-05-01 10:00:00,0,25\r\n",
    "M 2,P-9,note,31.12.2023 23:59:59,2,,0.6,20,extra\nsecond line\n",
};
// QTM seeds: a header line, then column names, then value lines. The third seed has a header line
// only, and the second ends with a blank line and a line of four values.
const QList<QByteArray> QtmSeeds = {
    "L1,MK1,01/05/2024 10:00,2,2\r\nGW,SL\r\n0.91,84.0\r\n0.93,84.1\r\n",
    "L1,MK1,2024-05-01T10:00,3,3\nsl,GW,Length\n84,0.9,7\n\n1,2,3,4\n",
    "L1,MK1,01/05/2024 10:00,1,0\r\n",
};
// Tokens inserted whole by mutation step 2: numbers at and just past the qint16 limits, forms a
// number parser may or may not accept, line ends, words used in the seeds and in the station file,
// impossible dates, a quote and SQL text, and two raw byte sequences.
const QList<QByteArray> Tokens = {
    "",
    ",",
    "-1",
    "0",
    "32767",
    "32768",
    "-32769",
    "1e4",
    "3.5",
    "nan",
    "inf",
    " 3 ",
    "0x10",
    "\xd9\xa3",
    "\xff",
    "\r",
    "\n",
    "\r\n",
    "SampleID",
    "IndvID",
    "GW",
    "SL",
    "L1",
    "MK1",
    "Device",
    "Misc Settings",
    "29/02/2024",
    "31/02/2024 10:00",
    "2024-13-01",
    "99999999999999999999",
    "'; DROP TABLE SampleData; --",
    "\"",
};

// A single QRandomGenerator serves both mutate() and the test's own choices through below(), so
// the seed fixes the whole run; adding or reordering any draw shifts every later choice.
class Mutator {
public:
    explicit Mutator(quint32 seed)
        : m_random(seed) {}

    QByteArray mutate(QByteArray bytes) {
        // bounded(8) gives 0 to 7, so each input gets 1 to 8 mutation steps.
        const int steps = 1 + int(m_random.bounded(8));
        for (int i = 0; i < steps; ++i) {
            // The position runs from 0 to size inclusive, so an insert can append at the end.
            const qsizetype at = bytes.isEmpty() ? 0 : m_random.bounded(int(bytes.size()) + 1);
            switch (m_random.bounded(6)) {
            case 0: // replace a byte
                // When at equals size there is no byte to replace, and the step does nothing.
                if (at < bytes.size())
                    bytes[at] = char(m_random.bounded(256));
                break;
            case 1: // drop a run of bytes
                // Removes 0 to 7 bytes; a run reaching past the end is cut at the end, and at size
                // nothing is removed.
                bytes.remove(at, m_random.bounded(8));
                break;
            case 2: // insert a token
                bytes.insert(at, Tokens.at(m_random.bounded(int(Tokens.size()))));
                break;
            case 3: // repeat a piece
                // Copies up to 16 bytes from a random start, fewer near the end and none when the
                // start equals size.
                bytes.insert(at, bytes.mid(m_random.bounded(int(bytes.size()) + 1), 16));
                break;
            case 4: // a number where a digit was
                // bounded(-40000, 40000) gives -40000 to 39999, reaching beyond the qint16 range
                // on both sides.
                bytes.insert(at, QByteArray::number(m_random.bounded(-40000, 40000)));
                break;
            default: // a comma
                bytes.insert(at, ',');
                break;
            }
        }
        return bytes;
    }
    // Draws 0 to n-1 from the same generator that drives the mutations.
    quint32 below(quint32 n) { return m_random.bounded(n); }

private:
    QRandomGenerator m_random;
};

// Samples and individuals in a source.
QPair<qint64, qint64> rowCounts(Database& db) {
    // Both counts come back as one row from two scalar subqueries.
    const auto rows = db.query(QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM SampleData), (SELECT COUNT(*) FROM SampleIndv)"));
    // Gives -1 for both counts when the query fails or returns no row.
    if (!rows || rows->isEmpty())
        return {-1, -1};
    return {rows->first().value(0).toLongLong(), rows->first().value(1).toLongLong()};
}

// Reads an integer from the environment; unset or non-integer text makes toLongLong fail, so the
// fallback is used, e.g. TQC_FUZZ_EXECUTIONS=5e4 still runs 10000.
qint64 setting(const char* name, qint64 fallback) {
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok ? value : fallback;
}

} // namespace

class TestFuzzParsers : public QObject {
    Q_OBJECT
private slots:
    void randomFilesStoreAllOrNothing();
};

void TestFuzzParsers::randomFilesStoreAllOrNothing() {
    const qint64 executions = setting("TQC_FUZZ_EXECUTIONS", 10000);
    // The seed is cut to quint32, the type the generator takes.
    Mutator mutator(quint32(setting("TQC_FUZZ_SEED", 1)));
    QTemporaryDir dir;
    // The station file gives section L1 a Device and an MK1 entry, matching the first two fields
    // of every QTM seed header.
    const QString stationFile = dir.filePath("TravenorQC.ini");
    QFile ini(stationFile);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Misc Settings]\nDebugWindow=1\n[L1]\nDevice=QTM-7\nMK1=Maker One\n");
    ini.close();
    SourceFixture snus("SNUS");
    SourceFixture qtm("QTM");
    QVERIFY2(snus.isReady() && qtm.isReady(), qPrintable(snus.error() + qtm.error()));
    for (SourceFixture* source : {&snus, &qtm}) // speed, not durability, matters here
        QVERIFY(source->db().exec("PRAGMA synchronous = OFF") &&
                source->db().exec("PRAGMA journal_mode = MEMORY"));

    qint64 stored = 0;
    QElapsedTimer clock;
    clock.start();
    for (qint64 n = 0; n < executions; ++n) {
        const bool isSnus = mutator.below(2) == 0;
        const QList<QByteArray>& seeds = isSnus ? SnusSeeds : QtmSeeds;
        const QByteArray bytes = mutator.mutate(seeds.at(mutator.below(quint32(seeds.size()))));
        // The same decoded lines go to the helpers and to the parser, so all of them see the
        // mutated text.
        const QStringList lines = dataFileLines(decodeDataFileText(bytes));
        const auto order = mutator.below(2) ? DayMonthOrder::DayFirst : DayMonthOrder::MonthFirst;
        (void)delimitedField(qint16(mutator.below(12)), lines.value(0), QStringLiteral(","));
        (void)dataFileDateTime(QString::fromLatin1(bytes.left(24)), order);

        // Each layout writes only to its own source, so the counts taken before and after measure
        // this one parse.
        Database& db = (isSnus ? snus : qtm).db();
        const auto before = rowCounts(db);
        const ParseOutcome outcome = isSnus ? ProcessFile_SNUS(lines.value(0), db, order)
                                            : storeQtmLines(lines, stationFile, db, order);
        const auto after = rowCounts(db);
        const qint64 added = after.first - before.first;
        const qint64 addedIndividuals = after.second - before.second;
        // Example: stored with one sample added passes; not stored with zero samples and zero
        // individuals passes; stored with nothing added, or not stored while individuals were
        // added, fails. Individual rows are checked only when nothing was stored.
        if (added != (outcome.stored ? 1 : 0) || (!outcome.stored && addedIndividuals != 0))
            QFAIL(qPrintable(QStringLiteral("Not all or nothing for input %1: %2")
                                 .arg(QString::fromLatin1(bytes.toHex()), outcome.reason)));
        stored += outcome.stored ? 1 : 0;
        // True at n = 4999, 9999 and so on, i.e. after every 5000 executions; individuals are
        // deleted before samples.
        if (n % 5000 == 4999) // keep the sources small
            for (SourceFixture* source : {&snus, &qtm})
                QVERIFY(source->db().exec("DELETE FROM SampleIndv") &&
                        source->db().exec("DELETE FROM SampleData"));
    }
    // A crash would end the process before this line, hence the fixed zero. max(1, …) keeps the
    // rate finite when the run takes under a millisecond.
    qInfo("executions: %lld, stored: %lld, crashes: 0, %.0f executions/s", executions, stored,
          executions * 1000.0 / std::max<qint64>(1, clock.elapsed()));
}

QTEST_GUILESS_MAIN(TestFuzzParsers)
#include "tst_fuzz.moc"
