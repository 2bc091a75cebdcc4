#include "batch/ComputeStats.h"

#include <algorithm>
#include <cmath>

namespace tqc {

BatchStats computeStats(const QList<double>& values, qsizetype first, qsizetype last) {
    const qsizetype upper = values.size() - 1;
    if (first < 0 || first > upper)
        first = 0;
    if (last < 0 || last > upper)
        last = upper;
    const qsizetype count = std::max<qsizetype>(last - first + 1, 0);
    const double n = double(count);
    if (count <= 1)
        return {0, 0, 0, 0, n, 0, 0};

    const auto range = values.mid(first, count);
    double min = range.first();
    double max = range.first();
    double sum = 0;
    double sumSq = 0;
    for (double v : range) {
        min = std::min(min, v);
        max = std::max(max, v);
        sum += v;
        sumSq += v * v;
    }
    if (min == max)
        return {min, max, min, 0, n, sum, sumSq};

    // Deviations are summed about the mean in a second pass: the one-pass form
    // (sumSq - sum*sum/n) cancels catastrophically when the values sit close together far from
    // zero, and can even turn negative. The residual sum of the deviations corrects the rounding
    // of the first mean.
    const double roughMean = sum / n;
    double deviationSum = 0;
    double squaredDeviationSum = 0;
    for (double v : range) {
        const double d = v - roughMean;
        deviationSum += d;
        squaredDeviationSum += d * d;
    }
    const double mean = roughMean + deviationSum / n;
    const double sumOfSquares =
        std::max(squaredDeviationSum - deviationSum * deviationSum / n, 0.0);
    return {min, max, mean, std::sqrt(sumOfSquares / (n - 1)), n, sum, sumSq};
}

} // namespace tqc
