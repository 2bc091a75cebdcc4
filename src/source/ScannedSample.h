#pragma once

#include "source/SourceQueries.h"

#include <QDateTime>
#include <QVariant>

namespace tqc {

// One sample as the scan read it: its key, its time, and the time stamp as the source gave it.
struct ScannedSample {
    SampleKey key;
    QDateTime time;
    QVariant storedTime;
};

} // namespace tqc
