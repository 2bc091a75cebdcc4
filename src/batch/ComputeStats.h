#pragma once

#include <QList>

#include <array>

namespace tqc {

// Positions in the result of computeStats.
enum StatIndex { StatMin = 0, StatMax, StatMean, StatSD, StatCount, StatSum, StatSumSq };

using BatchStats = std::array<double, 7>;

// Minimum, maximum, mean, sample standard deviation (divisor N - 1), N, sum and sum of squares
// of values[first..last]. A first index of -1 or outside the array means the first element, a
// last index of -1 or beyond the array the last one; a reversed range holds no values. With one
// value or none the result is (0, 0, 0, 0, N, 0, 0).
BatchStats computeStats(const QList<double>& values, qsizetype first = -1, qsizetype last = -1);

} // namespace tqc
