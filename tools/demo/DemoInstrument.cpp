/*
 * Produces and stores the demo KC station's samples. RodGenerator::nextSample draws one sample's
 * rods, appendKcSample writes them as one SampleData row plus RodData rows inside a single
 * transaction, and meanOf sums up one measure for printing. The values in a RodValues follow the
 * order of Measures, and that shared order is what matches each value to its RodData column.
 */
#include "DemoInstrument.h"

#include "db/Database.h"

#include <cmath>

namespace tqc::demo {

QList<RodValues> RodGenerator::nextSample() {
    QList<RodValues> rods;
    for (int rod = 0; rod < RodsPerSample; ++rod) {
        RodValues values{};
        for (std::size_t i = 0; i < Measures.size(); ++i) {
            const Measure& measure = Measures[i];
            std::normal_distribution<double> spread(measure.nominal, measure.spread);
            // Rounds to the measure's decimals. For example, decimals 4 gives a scale of 10000, so
            // a draw of 0.712345 becomes round(7123.45) / 10000 = 0.7123.
            const double scale = std::pow(10.0, measure.decimals);
            values[i] = std::round(spread(m_engine) * scale) / scale;
        }
        rods.append(values);
    }
    return rods;
}

std::optional<qint32> appendKcSample(Database& db, const QDateTime& time,
                                     const QList<RodValues>& rods) {
    if (!db.begin())
        return std::nullopt;
    const auto sampleNumber =
        db.insertReturningKey(QStringLiteral("SampleData"), {"Time", "Machine", "Product"},
                              {time, Machine, Product}, QStringLiteral("SampleNumber"));
    if (!sampleNumber) {
        db.rollback();
        return std::nullopt;
    }
    // The column order follows the RodValues order, so with six measures each row binds eight
    // values to eight "?" marks.
    QStringList columns{"SampleNumber", "Rod"};
    for (const Measure& measure : Measures)
        columns << measure.column;
    const QString marks = QStringList(columns.size(), QStringLiteral("?")).join(", ");
    Statement insertRod = db.prepare(QStringLiteral("INSERT INTO RodData (%1) VALUES (%2)")
                                         .arg(columns.join(QStringLiteral(", ")), marks));
    for (qsizetype rod = 0; rod < rods.size(); ++rod) {
        // Rods are numbered from 1, so list index 0 is stored as Rod 1.
        QVariantList values{*sampleNumber, rod + 1};
        for (double value : rods.at(rod))
            values << value;
        if (!insertRod.exec(values)) {
            db.rollback();
            return std::nullopt;
        }
    }
    if (!db.commit()) {
        db.rollback(); // a refused commit (the file busy) leaves the transaction open
        return std::nullopt;
    }
    return qint32(*sampleNumber);
}

double meanOf(const QList<RodValues>& rods, std::size_t measure) {
    double sum = 0;
    for (const RodValues& rod : rods)
        sum += rod[measure];
    // An empty list gives 0 instead of dividing by zero.
    return rods.isEmpty() ? 0 : sum / double(rods.size());
}

} // namespace tqc::demo
