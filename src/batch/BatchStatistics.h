#pragma once

#include "batch/IndividualValues.h"
#include "db/Database.h"

#include <QList>

#include <optional>

namespace tqc {

// The values a save stored for one mapped item, in the order it stored them.
struct ItemValues {
    qint16 kcInspItem = 0;
    QList<double> values;
};

// The insert of the statistics rows of one save.
RowInserter statInserter(Database& target);
// (kcInspBatch, kcInspItem, Minimum, Maximum, Mean, SD, CoV, Rng, intSize)
RowShape statRowShape();

// Adds one xdatInspBatchStat row per item of a new batch that has values (one for an item mapped
// twice), in mapping-row order. An item without values (a measure the instrument did not take)
// gets no row but does not hide the items after it from validation. The statistics come from the
// stored, already rounded values. The inserter may hold rows back: the caller flushes it. False on
// a database failure (text in the target's lastError()).
bool CalcBatchStats(RowInserter& insert, qint32 kcInspBatch, const QList<ItemValues>& items,
                    const ItemFormats& formats);

// intBatchSize of the batch: the count of the last item with values; nothing when none has any
// (the column is then left alone).
std::optional<int> batchSizeOf(const QList<ItemValues>& items);

} // namespace tqc
