/*
 * Derives one item's formatted statistics row from computeStats.
 */
#include "batch/ItemStatistics.h"

#include "batch/ComputeStats.h"

namespace tqc {

ItemStatistics computeItemStatistics(const QList<double>& values, const ValueFormat& format) {
    double min = 0, max = 0, mean = 0, sd = 0, cov = 0;
    // computeStats zeroes a single value, hence this branch; an empty list goes to computeStats
    // and yields all zeros with intSize 0.
    if (values.size() == 1) {
        min = max = mean = values.first();
    } else {
        const BatchStats stats = computeStats(values);
        min = stats[StatMin];
        max = stats[StatMax];
        mean = stats[StatMean];
        sd = stats[StatSD];
        cov = mean == 0 ? 0 : sd / mean * 100;
    }
    return {format.format(min), format.format(max),       format.format(mean), format.format(sd),
            format.format(cov), format.format(max - min), int(values.size())};
}

} // namespace tqc
