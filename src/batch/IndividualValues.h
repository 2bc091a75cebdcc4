#pragma once

#include "batch/ValueFormat.h"
#include "db/Database.h"
#include "db/RowInserter.h"
#include "source/MappedItems.h"
#include "source/SourceValues.h"

#include <QHash>

#include <optional>

namespace tqc {

class StepTimer;

// The value formats (xlutInspItem.strFormat) of the items of one save, looked up together once
// before its transaction begins.
class ItemFormats {
public:
    void insert(qint16 kcInspItem, const QString& strFormat);

    // "0.00" for an item without a row or with an empty or null format.
    const ValueFormat& itemFormat(qint16 kcInspItem) const;

private:
    QHash<qint16, ValueFormat> m_formats;
};

// The insert of the individual values of one save.
RowInserter indvInserter(Database& target);
RowShape indvRowShape(); // (kcInspBatch, kcInspItem, InspCounter, InspValue)

// Rounds each of the individual values of one batch (already multiplied by its factor) by its
// item's format, in place, and adds it to `insert` inside the save's transaction. The inserter
// may hold the last of them back: the caller writes them. False when an insert failed (text in
// the target's lastError()).
bool SaveIndv(RowInserter& insert, qint32 kcInspBatch, const ItemFormats& formats,
              QList<IndvValue>& values, StepTimer& steps);

} // namespace tqc
