/*
 * Builds the xdatInspBatchStat insert and feeds it one row of formatted statistics per item that
 * has values, skipping an item already written; batchSizeOf takes the batch size from the end of
 * the item list.
 */
#include "batch/BatchStatistics.h"

#include "batch/ItemStatistics.h"

#include <QSet>

namespace tqc {

RowShape statRowShape() {
    return {QStringLiteral("INSERT INTO xdatInspBatchStat (kcInspBatch, kcInspItem, Minimum, "
                           "Maximum, Mean, SD, CoV, Rng, intSize)"),
            QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?)")};
}

RowInserter statInserter(Database& target) {
    return RowInserter(target, statRowShape());
}

bool CalcBatchStats(RowInserter& insert, qint32 kcInspBatch, const QList<ItemValues>& items,
                    const ItemFormats& formats) {
    // An item mapped twice carries the same values twice: its one row is written once.
    QSet<qint16> written;
    for (const ItemValues& item : items) {
        if (item.values.isEmpty() || written.contains(item.kcInspItem))
            continue;
        const ItemStatistics s =
            computeItemStatistics(item.values, formats.itemFormat(item.kcInspItem));
        // A failed add ends the loop at once, so the items after it get no row.
        if (!insert.add({kcInspBatch, int(item.kcInspItem), s.Minimum.number, s.Maximum.number,
                         s.Mean.number, s.SD.number, s.CoV.number, s.Rng.number, s.intSize}))
            return false;
        // The item is marked only after its add succeeded.
        written.insert(item.kcInspItem);
    }
    return true;
}

std::optional<int> batchSizeOf(const QList<ItemValues>& items) {
    // The walk goes backwards so a list with sizes [5, 3, 0] gives 3, not nothing.
    for (auto item = items.crbegin(); item != items.crend(); ++item)
        if (!item->values.isEmpty())
            return int(item->values.size());
    return std::nullopt;
}

} // namespace tqc
