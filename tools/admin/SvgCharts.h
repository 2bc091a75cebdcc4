#pragma once

#include "RelayDetail.h"

#include <QDateTime>
#include <QString>

#include <array>

namespace tqc {

// Charts drawn on the server as inline SVG: the page needs no script and nothing from outside.

// Bars of the batches in each whole hour of the last 24; the last bar is the hour that begins at
// `currentHour`. Each bar carries its count and, as its tooltip, its hour.
QString batchesPerHourChart(const std::array<int, 24>& counts, const QDateTime& currentHour);

// An item's means over time as a line, each point with its time and mean as its tooltip, and
// its high and low average limits as dashed lines when it has them.
QString itemAveragesChart(const ItemAverages& averages);

} // namespace tqc
