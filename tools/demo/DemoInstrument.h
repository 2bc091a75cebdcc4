#pragma once

#include "DemoLayout.h"

#include <QDateTime>
#include <QList>

#include <optional>
#include <random>

namespace tqc {
class Database;
}

namespace tqc::demo {

// One rod: a value per entry of Measures, in that order.
using RodValues = std::array<double, Measures.size()>;

// Draws rod values around each measure's nominal (normal, with the measure's spread, rounded to
// the instrument's resolution); the same seed gives the same rods.
class RodGenerator {
public:
    explicit RodGenerator(quint32 seed)
        : m_engine(seed) {}
    QList<RodValues> nextSample();

private:
    std::mt19937 m_engine;
};

// Appends one completed KC sample: its SampleData row (SampleNumber assigned by the database,
// Time, the demo machine and product) and one RodData row per rod, Rod 1..n, in one transaction,
// so that a scan never finds a sample without its rods. Returns the SampleNumber, or nothing
// with the reason in db.lastError().
std::optional<qint32> appendKcSample(Database& db, const QDateTime& time,
                                     const QList<RodValues>& rods);

// The mean of one measure over the rods (the instrument's one-line summary).
double meanOf(const QList<RodValues>& rods, std::size_t measure);

} // namespace tqc::demo
