#pragma once

#include "settings/Settings.h"

#include <QString>
#include <QVariant>

#include <array>

namespace tqc {

class Database;
class DiagnosticLogs;
struct CurrentDefaults;

// A mapping row as the current sample uses it: the settings row, its inspection item resolved
// for the machine's product type, and the item's library description for a row without Desc.
struct ResolvedMapRow {
    MapRow mapping;
    QVariant InspItem;   // kcInspItem; invalid when the row is not in use or has no item
    QString LibraryDesc; // taken once and kept until the settings are read again

    bool isActive() const { return mapping.isActive(); }
    // The row's own description, or the library's when it has none; validation texts quote it.
    const QString& description() const {
        return mapping.Desc.isEmpty() ? LibraryDesc : mapping.Desc;
    }
};

using ResolvedMapRows = std::array<ResolvedMapRow, MappingRowCount>;

// Resolves the inspection item of each active mapping row of `settings` for the product type of
// strMachine into `resolved`: a row's InspItem becomes the kcInspItem of its library code (Item)
// for that product type, or stays invalid when there is none or the row is not in use. A row
// without Desc takes the item's description once and keeps it (the owner starts the rows afresh
// when it reads the settings again). Sets defaults.MachineActivation from the machine row
// (1899-12-30 00:00:00 when the row has none, so its batches are counted); an unknown machine
// keeps the previous one.
// Returns false when the target database could not be read: the resolution is then incomplete
// and no batch may be written from it.
// The reads of MapInspItem: the machine's product type and activation, and the items of a
// library and product type.
QString machineMappingSql();
QString mappedItemsSql();

bool MapInspItem(const QString& strMachine, Database& target, const Settings& settings,
                 ResolvedMapRows& resolved, CurrentDefaults& defaults, DiagnosticLogs& logs);

} // namespace tqc
