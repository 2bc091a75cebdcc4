#pragma once

#include "batch/MappedItems.h"
#include "batch/ValueFormat.h"
#include "db/Database.h"
#include "db/RowInserter.h"

#include <QHash>

#include <optional>

namespace tqc {

class StepTimer;

// The value formats (xlutInspItem.strFormat) of the items of one save, looked up together once
// before its transaction begins.
class ItemFormats {
public:
    // Nothing when the read failed (text in target.lastError()).
    static std::optional<ItemFormats> lookUp(Database& target, const QList<MappedItem>& items);

    // "0.00" for an item without a row or with an empty or null format.
    const ValueFormat& GetItemFormat(qint16 kcInspItem) const;

private:
    QHash<qint16, ValueFormat> m_formats;
};

// The insert of the individual values of one save.
RowInserter IndvInserter(Database& target);

// Writes the individual values of one batch inside the save's transaction, through an inserter
// that may hold rows back until a statement's worth is queued: Finish() writes the rest.
class IndvWriter {
public:
    IndvWriter(RowInserter& insert, qint32 kcInspBatch, const ItemFormats& formats,
               StepTimer& steps);

    // Stores InspValue x Factor (a factor of 0 means 1) rounded by the item's format; returns the
    // stored number, or nothing when an insert failed.
    std::optional<double> SaveIndv(qint16 kcInspItem, qint16 InspCounter, double InspValue,
                                   double Factor);
    // Writes the values still held back; false when that failed.
    bool Finish();

private:
    RowInserter& m_insert;
    qint32 m_batch;
    const ItemFormats& m_formats;
    StepTimer& m_steps;
};

} // namespace tqc
