#pragma once

#include <QString>

namespace tqc {

class Database;
class DiagnosticLogs;
struct CurrentDefaults;
struct Settings;

// Resolves the inspection item of each active mapping row (settings.MapRows) for the product
// type of strMachine: a row's InspItem becomes the kcInspItem of its library code (Item) for that
// product type, or stays empty (an invalid QVariant) when there is none or the row is not in use.
// An empty Desc takes the item's description once and keeps it for the run. Sets
// defaults.MachineActivation from the machine row (1899-12-30 00:00:00 when the row has none, so
// its batches are counted); an unknown machine keeps the previous one.
// Returns false when the target database could not be read: the resolution is then incomplete
// and no batch may be written from it.
bool MapInspItem(const QString& strMachine, Database& target, Settings& settings,
                 CurrentDefaults& defaults, DiagnosticLogs& logs);

} // namespace tqc
