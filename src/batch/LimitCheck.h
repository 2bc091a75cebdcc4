#pragma once

#include "source/MeasurementMapping.h"

#include <QList>

#include <span>

namespace tqc {

// One xdatInspBatchStat row as stored (rounded), as far as the limits look at it.
struct StoredStatistics {
    qint16 kcInspItem = 0;
    double Minimum = 0;
    double Maximum = 0;
    double Mean = 0;
};

struct ValidationOutcome {
    bool failed = false;    // at least one limit exceeded
    QString ValidationText; // " Desc(Avg > limit)" per exceeded limit; meaningless unless failed
};

// Tests the statistics rows of a batch, in the order given, against the limits of the mapping
// row whose resolved item is theirs (the last such row; rows without one are skipped). Limits are
// tested in the order AvgH, AvgL, MaxH, MaxL, MinH, MinL, strictly: a statistic equal to its
// limit passes; an empty limit is no limit. A limit that is not a number ends the whole check as
// passed (failed false).
ValidationOutcome checkLimits(const QList<StoredStatistics>& rows,
                              std::span<const ResolvedMapRow> mapRows);

} // namespace tqc
