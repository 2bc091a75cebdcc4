#pragma once

#include "batch/ValueFormat.h"

#include <QList>

namespace tqc {

// The xdatInspBatchStat columns of one inspection item, each rounded with the item's format.
struct ItemStatistics {
    FormattedValue Minimum;
    FormattedValue Maximum;
    FormattedValue Mean;
    FormattedValue SD;
    FormattedValue CoV;
    FormattedValue Rng;
    int intSize = 0;
};

// Statistics of an item's stored (already rounded) values. CoV (SD / Mean x 100, 0 for a zero
// mean) and Rng (Maximum - Minimum) come from the unrounded figures and are rounded once. A
// single value is its own minimum, maximum and mean, with SD, CoV and Rng 0.
ItemStatistics computeItemStatistics(const QList<double>& values, const ValueFormat& format);

} // namespace tqc
