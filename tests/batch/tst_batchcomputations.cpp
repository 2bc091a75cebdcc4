/*
 * Unit-tests the batch number work without a database: value formatting and rounding, summary
 * statistics over a slice of values, per-item statistic texts, and limit checks against mapping
 * rows. Each test slot has a _data table, and QTest runs the slot once per row. The anonymous
 * helpers build ResolvedMapRow and StoredStatistics values in one line and compare doubles with a
 * relative tolerance.
 */
#include "batch/ComputeStats.h"
#include "batch/ItemStatistics.h"
#include "batch/LimitCheck.h"
#include "batch/ValueFormat.h"
#include "source/MappedItems.h"

#include <QtTest>

#include <cmath>

using namespace tqc;

// These types go into QTest data columns (as QList elements), which needs them registered as
// metatypes.
Q_DECLARE_METATYPE(StoredStatistics)
Q_DECLARE_METATYPE(ResolvedMapRow)

namespace {

// Limits in the order AvgH, AvgL, MaxH, MaxL, MinH, MinL; missing ones are empty.
ResolvedMapRow mapping(const QVariant& item, const QString& desc, const QStringList& limits) {
    ResolvedMapRow resolved;
    resolved.InspItem = item;
    MapRow& row = resolved.mapping;
    row.Desc = desc;
    // Index i of limits fills the i-th field here. Fields past the given count keep their default
    // empty text.
    QString* texts[] = {&row.AvgH, &row.AvgL, &row.MaxH, &row.MaxL, &row.MinH, &row.MinL};
    for (qsizetype i = 0; i < limits.size(); ++i)
        *texts[i] = limits[i];
    return resolved;
}

StoredStatistics stats(qint16 item, double min, double max, double mean) {
    // Brace initialisation fills the fields in declaration order: item, min, max, mean.
    return {item, min, max, mean};
}

bool closeTo(double actual, double expected) {
    // Tolerance is relative to expected: for 10.2 it is about 1.02e-11. An expected 0 passes only
    // on an exact 0.
    return std::fabs(actual - expected) <= 1e-12 * std::fabs(expected);
}

} // namespace

class TestBatchComputations : public QObject {
    Q_OBJECT
private slots:
    void formatRoundsHalfAwayFromZero_data();
    void formatRoundsHalfAwayFromZero();
    void computeStatsMatchesReferenceFigures_data();
    void computeStatsMatchesReferenceFigures();
    void equalValuesGiveExactMeanAndZeroSD();
    void itemStatisticsRow_data();
    void itemStatisticsRow();
    void checkLimits_data();
    void checkLimits();
};

// The value is multiplied by effectiveFactor(factor) before formatting. The "factor 0 is 1" row
// expects 2.5 with factor 0 to print as "2.50", the same as factor 1.
void TestBatchComputations::formatRoundsHalfAwayFromZero_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::newRow("two decimals") << 12.3456 << 1.0 << "0.00"
                                  << "12.35" << 12.35;
    QTest::newRow("factor 0 is 1") << 2.5 << 0.0 << "0.00"
                                   << "2.50" << 2.5;
    QTest::newRow("converted") << 0.71234 << 1000.0 << "0.0"
                               << "712.3" << 712.3;
    QTest::newRow("empty pattern") << 1.0 << 1.0 << ""
                                   << "1.00" << 1.0;
    // 2.675 is held as a double just below 2.675, yet "2.68" is expected, so rounding must act on
    // the decimal halfway point, not on the stored bits.
    QTest::newRow("halfway stored below") << 2.675 << 1.0 << "0.00"
                                          << "2.68" << 2.68;
    QTest::newRow("halfway 1.005") << 1.005 << 1.0 << "0.00"
                                   << "1.01" << 1.01;
    QTest::newRow("negative halfway") << -2.675 << 1.0 << "0.00"
                                      << "-2.68" << -2.68;
    QTest::newRow("no point") << 2.5 << 1.0 << "0"
                              << "3" << 3.0;
    QTest::newRow("no point negative") << -2.5 << 1.0 << "0"
                                       << "-3" << -3.0;
    QTest::newRow("carry into integer") << 9.995 << 1.0 << "0.00"
                                        << "10.00" << 10.0;
    QTest::newRow("tiny rounds up") << 0.005 << 1.0 << "0.00"
                                    << "0.01" << 0.01;
    // A negative value that rounds to zero must print "0.00", without a minus sign.
    QTest::newRow("negative to zero") << -0.004 << 1.0 << "0.00"
                                      << "0.00" << 0.0;
    QTest::newRow("large") << 123456789012.345 << 1.0 << "0.00"
                           << "123456789012.35" << 123456789012.35;
    QTest::newRow("beyond 15 digits") << 1e20 << 1.0 << "0.0"
                                      << "100000000000000000000.0" << 1e20;
    // "#" digits are shown only when non-zero: 2.345 gives "2.35", but 2.501 gives "2.5". A "0.##"
    // pattern on 3.0 also drops the point.
    QTest::newRow("optional digit shown") << 2.345 << 1.0 << "0.0#"
                                          << "2.35" << 2.35;
    QTest::newRow("optional digit dropped") << 2.501 << 1.0 << "0.0#"
                                            << "2.5" << 2.5;
    QTest::newRow("required digit kept") << 3.0 << 1.0 << "0.0#"
                                         << "3.0" << 3.0;
    QTest::newRow("no point left behind") << 3.0 << 1.0 << "0.##"
                                          << "3" << 3.0;
}

void TestBatchComputations::formatRoundsHalfAwayFromZero() {
    QFETCH(double, value);
    QFETCH(double, factor);
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(double, number);
    // format() yields both the text and the number parsed from it. The checks below demand the two
    // agree exactly.
    const FormattedValue formatted = ValueFormat(pattern).format(value * effectiveFactor(factor));
    QCOMPARE(formatted.text, text);
    QCOMPARE(formatted.number, number);
    // The number is the text's, to the last bit, with or without making the text.
    QVERIFY(formatted.number == text.toDouble());
    // round() alone must give the same double as format(), so callers that skip the text still
    // store identical numbers.
    QVERIFY(ValueFormat(pattern).round(value * effectiveFactor(factor)) == formatted.number);
}

// Expected figures printed by tests/batch/expected_stats.py (Python's statistics module).
void TestBatchComputations::computeStatsMatchesReferenceFigures_data() {
    // first and last are indices into values. The rows show -1, or an index past the end, as the
    // whole list, and both bounds as inclusive.
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<qsizetype>("first");
    QTest::addColumn<qsizetype>("last");
    QTest::addColumn<QList<double>>("expected"); // min, max, mean, sd, n

    const QList<double> ladder{1, 2, 4, 8};
    // Whole-ladder figures: the mean is (1+2+4+8)/4 = 3.75. The squared deviations sum to 28.75,
    // and sqrt(28.75/3) = 3.0957, so SD divides by n-1.
    const QList<double> whole{1.0, 8.0, 3.75, 3.095695936834452, 4};
    QTest::newRow("ordinary") << QList<double>{10.1, 10.3, 10.2} << qsizetype(-1) << qsizetype(-1)
                              << QList<double>{10.1, 10.3, 10.200000000000001, 0.10000000000000053,
                                               3};
    QTest::newRow("mean zero") << QList<double>{-1, 1} << qsizetype(-1) << qsizetype(-1)
                               << QList<double>{-1.0, 1.0, 0.0, 1.4142135623730951, 2};
    // The one-pass formula's radicand is -256 here: catastrophic cancellation.
    QTest::newRow("large offset") << QList<double>{1000000000.1, 1000000000.2, 1000000000.3}
                                  << qsizetype(-1) << qsizetype(-1)
                                  << QList<double>{1000000000.1, 1000000000.3, 1000000000.1999999,
                                                   0.09999996423721906, 3};
    // Indices 1..2 select 2 and 4: mean 3, and SD sqrt(2/1) = 1.414.
    QTest::newRow("inner range") << ladder << qsizetype(1) << qsizetype(2)
                                 << QList<double>{2.0, 4.0, 3.0, 1.4142135623730951, 2};
    QTest::newRow("first above bound") << ladder << qsizetype(99) << qsizetype(-1) << whole;
    QTest::newRow("last above bound") << ladder << qsizetype(-1) << qsizetype(99) << whole;
    // A one-value range is expected to report count 1 and zeros everywhere else, not the value 4
    // itself.
    QTest::newRow("one value") << ladder << qsizetype(2) << qsizetype(2)
                               << QList<double>{0, 0, 0, 0, 1};
    // When first is past last, every figure including the count is 0.
    QTest::newRow("reversed range")
        << ladder << qsizetype(3) << qsizetype(1) << QList<double>{0, 0, 0, 0, 0};
    QTest::newRow("empty") << QList<double>{} << qsizetype(-1) << qsizetype(-1)
                           << QList<double>{0, 0, 0, 0, 0};
}

void TestBatchComputations::computeStatsMatchesReferenceFigures() {
    QFETCH(QList<double>, values);
    QFETCH(qsizetype, first);
    QFETCH(qsizetype, last);
    QFETCH(QList<double>, expected);
    const BatchStats stats = computeStats(values, first, last);
    // The count is checked as a double through the same tolerance, so it must be exact.
    for (int i : {StatMin, StatMax, StatMean, StatSD, StatCount})
        QVERIFY2(closeTo(stats[i], expected[i]), qPrintable(QString("index %1: %2, expected %3")
                                                                .arg(i)
                                                                .arg(stats[i], 0, 'g', 17)
                                                                .arg(expected[i], 0, 'g', 17)));
}

void TestBatchComputations::equalValuesGiveExactMeanAndZeroSD() {
    // 0.1 + 0.1 + 0.1 divided by 3 is 0.10000000000000002, not 0.1.
    for (const QList<double>& values : {QList<double>{5, 5, 5}, QList<double>{0.1, 0.1, 0.1}}) {
        // QCOMPARE is exact here, so computeStats must return the common value itself when all
        // values are equal.
        const BatchStats stats = computeStats(values);
        QCOMPARE(stats[StatMean], values.first());
        QCOMPARE(stats[StatSD], 0.0);
    }
}

void TestBatchComputations::itemStatisticsRow_data() {
    QTest::addColumn<QList<double>>("values");
    // CoV is SD over mean in percent: 0.1/10.2*100 = 0.98. Rng is max minus min. With a zero mean,
    // as in the second row, CoV is expected as "0.00".
    QTest::addColumn<QStringList>("texts"); // Minimum, Maximum, Mean, SD, CoV, Rng
    // intSize is expected to equal the number of values.
    QTest::addColumn<int>("intSize");
    QTest::newRow("ordinary") << QList<double>{10.1, 10.3, 10.2}
                              << QStringList{"10.10", "10.30", "10.20", "0.10", "0.98", "0.20"}
                              << 3;
    QTest::newRow("mean zero") << QList<double>{-1, 1}
                               << QStringList{"-1.00", "1.00", "0.00", "1.41", "0.00", "2.00"} << 2;
    QTest::newRow("all equal") << QList<double>{5, 5, 5}
                               << QStringList{"5.00", "5.00", "5.00", "0.00", "0.00", "0.00"} << 3;
    QTest::newRow("one value") << QList<double>{7.25}
                               << QStringList{"7.25", "7.25", "7.25", "0.00", "0.00", "0.00"} << 1;
}

void TestBatchComputations::itemStatisticsRow() {
    QFETCH(QList<double>, values);
    QFETCH(QStringList, texts);
    QFETCH(int, intSize);
    const ItemStatistics row = computeItemStatistics(values, ValueFormat("0.00"));
    const QStringList actual{row.Minimum.text, row.Maximum.text, row.Mean.text,
                             row.SD.text,      row.CoV.text,     row.Rng.text};
    QCOMPARE(actual, texts);
    QCOMPARE(row.intSize, intSize);
}

void TestBatchComputations::checkLimits_data() {
    QTest::addColumn<QList<StoredStatistics>>("rows");
    QTest::addColumn<QList<ResolvedMapRow>>("mapRows");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("text");

    const QList<ResolvedMapRow> weight{mapping(1, "Weight", {"0.95", "0.85", "1.10"})};
    // Each failing limit adds " Desc(Stat op limit)", with a leading space, quoting the limit text
    // as written in the mapping.
    QTest::newRow("no rows") << QList<StoredStatistics>{} << weight << false << "";
    // A mean equal to AvgH (0.95) is not a failure; only strictly beyond the limit fails.
    QTest::newRow("equal to limit passes")
        << QList<StoredStatistics>{stats(1, 0.9, 1.1, 0.95)} << weight << false << "";
    QTest::newRow("avg before max") << QList<StoredStatistics>{stats(1, 0.9, 1.2, 0.97)} << weight
                                    << true << " Weight(Avg > 0.95) Weight(Max > 1.10)";
    // Order within one item is Avg, Max, Min, each high before low. A mean of 0.5 under AvgL 0.8
    // gives "Avg < 0.8", and a minimum of 0.4 gives both "Min > 0.3" and "Min < 0.45".
    QTest::newRow("every lower label")
        << QList<StoredStatistics>{stats(1, 0.4, 0.6, 0.5)}
        << QList<ResolvedMapRow>{mapping(1, "W", {"", "0.8", "", "0.9", "0.3", "0.45"})} << true
        << " W(Avg < 0.8) W(Max < 0.9) W(Min > 0.3) W(Min < 0.45)";
    QTest::newRow("item without mapping")
        << QList<StoredStatistics>{stats(7, 5, 5, 5)} << weight << false << "";
    // A mapping whose item is a null string does not match a statistics row with item 0.
    QTest::newRow("unresolved mapping matches nothing")
        << QList<StoredStatistics>{stats(0, 5, 5, 5)}
        << QList<ResolvedMapRow>{mapping(QString(), "W", {"1"})} << false << "";
    QTest::newRow("later mapping row wins")
        << QList<StoredStatistics>{stats(1, 1, 1, 1)}
        << QList<ResolvedMapRow>{mapping(1, "Old", {"5"}), mapping(1, "New", {"0.5"})} << true
        << " New(Avg > 0.5)";
    // Here the mean 0.97 exceeds 0.95, yet the "abc" limit makes the whole check pass.
    QTest::newRow("letters end the check as passed")
        << QList<StoredStatistics>{stats(1, 0.9, 1.0, 0.97)}
        << QList<ResolvedMapRow>{mapping(1, "Weight", {"0.95", "", "abc"})} << false << "";
    // Entries follow the order of the statistics rows (item 2 first), not the order of the mapping
    // rows.
    QTest::newRow("entries follow row order")
        << QList<StoredStatistics>{stats(2, 85, 85, 85), stats(1, 1, 1, 1)}
        << QList<ResolvedMapRow>{mapping(1, "Weight", {"0.95"}), mapping(2, "Length", {"80"})}
        << true << " Length(Avg > 80) Weight(Avg > 0.95)";
}

void TestBatchComputations::checkLimits() {
    QFETCH(QList<StoredStatistics>, rows);
    QFETCH(QList<ResolvedMapRow>, mapRows);
    QFETCH(bool, failed);
    QFETCH(QString, text);
    // Qualified with tqc:: because inside this slot the bare name would find the slot itself.
    const ValidationOutcome outcome = tqc::checkLimits(rows, mapRows);
    QCOMPARE(outcome.failed, failed);
    // The text is only compared for failing rows; passing outcomes may carry any text.
    if (failed)
        QCOMPARE(outcome.ValidationText, text);
}

// Supplies main() with a QCoreApplication, so the tests run without a GUI.
QTEST_GUILESS_MAIN(TestBatchComputations)
#include "tst_batchcomputations.moc"
