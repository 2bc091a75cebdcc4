#pragma once

#include "Reconciliation.h"

#include <QString>

namespace tqc {

// How an outcome is named in the report and the CSV ("relayed once", "held: no machine yet").
QString outcomeText(const SampleVerdict& verdict);

// The report a person reads: the window, a table of the outcomes per day with a total, the list of
// what is wrong, the held samples, and a closing line.
QString reconcileReportText(const Reconciliation& reconciliation);

// Every sample, one line each: time, key, outcome, batches, values, detail. Cells a spreadsheet
// would run as a formula are made inert.
QString reconcileCsv(const Reconciliation& reconciliation);

} // namespace tqc
