#pragma once

#include "batch/MappedItems.h"
#include "batch/ValueFormat.h"
#include "db/Database.h"

#include <QHash>

#include <optional>

namespace tqc {

class StepTimer;

// The value format of an inspection item (xlutInspItem.strFormat); "0.00" when the item has
// none, has no row, or cannot be read.
ValueFormat GetItemFormat(Database& target, qint16 kcInspItem);

// The formats of the items of one save, looked up once before its transaction begins.
using ItemFormats = QHash<qint16, ValueFormat>;
ItemFormats GetItemFormats(Database& target, const QList<MappedItem>& items);

// The insert of one individual value, prepared once per save.
Statement PrepareIndvInsert(Database& target);

// Writes the individual values of one batch inside the save's transaction, executing the
// prepared insert once per value.
class IndvWriter {
public:
    IndvWriter(Statement& insert, qint32 kcInspBatch, const ItemFormats& formats, StepTimer& steps);

    // Stores InspValue x Factor (a factor of 0 means 1) rounded by the item's format; returns the
    // stored number, or nothing when the insert failed.
    std::optional<double> SaveIndv(qint16 kcInspItem, qint16 InspCounter, double InspValue,
                                   double Factor);

private:
    Statement& m_insert;
    qint32 m_batch;
    const ItemFormats& m_formats;
    StepTimer& m_steps;
};

} // namespace tqc
