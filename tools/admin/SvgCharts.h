#pragma once

#include "RelayDetail.h"

#include <QDateTime>
#include <QString>

#include <array>

namespace tqc {

// Charts drawn on the server as inline SVG: the page needs no script and nothing from outside.

// Bars of the batches per hour over the last 24 hours; the last bar is the hour up to `now`.
QString batchesPerHourChart(const std::array<int, 24>& counts, const QDateTime& now);

// An item's means over time as a line, with its high and low average limits as dashed lines.
QString itemAveragesChart(const ItemAverages& averages);

} // namespace tqc
