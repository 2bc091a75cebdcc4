#pragma once

#include "batch/IndividualValues.h"
#include "db/Database.h"
#include "source/MappedItems.h"

#include <QString>
#include <QVariantList>

#include <optional>

namespace tqc {

// What a save reads from the target besides the sample: the product's profile and the value
// formats of the mapped items.
struct SaveLookUps {
    qint32 kcProfile = 0; // 0 when the product has no xlutProduct row
    ItemFormats formats;
};

// The query lookUpForSave sends.
SqlStatement lookUpForSaveQuery(const QString& kcProduct, const QList<MappedItem>& items);

// Both in one query. Nothing when the read failed (text in target.lastError()).
std::optional<SaveLookUps> lookUpForSave(Database& target, const QString& kcProduct,
                                         const QList<MappedItem>& items);

// The pieces of that query for statements that read the look-ups beside other work: the
// profile as a subquery taking kcProduct, and the join of the items' formats to one row that
// carries it, with the join's values.
QString profileSubquery();
struct ItemFormatsJoin {
    QString sql; // "LEFT JOIN xlutInspItem i ON .."
    QVariantList values;
};
ItemFormatsJoin itemFormatsJoin(const QList<MappedItem>& items);
// The look-ups from rows whose columns, from `first` on, are kcProfile, kcInspItem and strFormat.
SaveLookUps lookUpsFromRows(const Rows& rows, int first);

} // namespace tqc
