#pragma once

#include "Reconciliation.h"

#include <QList>

#include <functional>

namespace tqc {

class Database;
struct Settings;
struct SourceType;

// Compares the values of every sample relayed once or excluded with its source rows, taken as
// the relay takes them: the mapping resolved for the batch's machine, the conversion factor, the
// rounding of the item's format; and the statistics computed from them with the stored ones. A
// difference counts when it shows within the item's decimal places. Marks the verdicts it
// compared, and those that differ with the differences in their detail. `progress` hears how many
// samples are done. False when a database could not be read (the reason in its lastError(),
// named in `error`).
bool compareValues(Database& source, Database& target, const SourceType& type,
                   const Settings& settings, QList<SampleVerdict>& verdicts,
                   const std::function<void(qsizetype done)>& progress, QString& error);

} // namespace tqc
