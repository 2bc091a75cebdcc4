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

// The writes of statistics rows, prepared once per save: the insert at once, the update (which a
// new batch never needs) on first use. The caller keeps them until its transaction has ended.
struct StatStatements {
    Statement insert;
    std::optional<Statement> update;
};
StatStatements PrepareStatStatements(Database& target);

// One xdatInspBatchStat row per item, in mapping-row order, updated when the batch already has
// one for the item; stops at the first item without values. Then intBatchSize of the batch is
// the count of the last item handled (left alone when none was). The statistics come from the
// stored, already rounded values. False on a database failure (text in target.lastError()).
bool CalcBatchStats(Database& target, StatStatements& statements, qint32 kcInspBatch,
                    const QList<ItemValues>& items, const ItemFormats& formats);

} // namespace tqc
