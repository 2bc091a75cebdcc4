/*
 * Reads a product's profile and its mapped items' value formats in one query. A one-row derived
 * table holds the profile subquery, and a LEFT JOIN adds the matching items to it. lookUpsFromRows
 * folds the resulting rows back into a SaveLookUps. The pieces are built separately so other
 * statements can embed them, binding kcProduct first and the join's values after it.
 */
#include "batch/SaveLookUps.h"

#include <QStringList>

namespace tqc {

QString profileSubquery() {
    return QStringLiteral("(SELECT kcProfile FROM xlutProduct WHERE kcProduct = ?)");
}

ItemFormatsJoin itemFormatsJoin(const QList<MappedItem>& items) {
    QStringList marks;
    ItemFormatsJoin join;
    for (const MappedItem& item : items) {
        marks << QStringLiteral("?");
        join.values << int(item.kcInspItem);
    }
    // Without items the join matches nothing and the one row still carries the profile.
    join.sql = QStringLiteral("LEFT JOIN xlutInspItem i ON ") +
               (marks.isEmpty()
                    ? QStringLiteral("1 = 0")
                    : QStringLiteral("i.kcInspItem IN (%1)").arg(marks.join(QStringLiteral(", "))));
    return join;
}

// Every row repeats the profile, so the last row's value stands; a row with a NULL kcInspItem, as
// the empty or unmatched join leaves, adds no format.
SaveLookUps lookUpsFromRows(const Rows& rows, int first) {
    SaveLookUps found;
    for (const QSqlRecord& row : rows) {
        found.kcProfile = row.value(first).toInt();
        if (!row.isNull(first + 1))
            found.formats.insert(qint16(row.value(first + 1).toInt()),
                                 row.value(first + 2).toString());
    }
    return found;
}

SqlStatement lookUpForSaveQuery(const QString& kcProduct, const QList<MappedItem>& items) {
    const ItemFormatsJoin join = itemFormatsJoin(items);
    // The values line up with the markers: kcProduct for the subquery's marker, then one item id
    // per IN marker, so two items give three values.
    return {QStringLiteral("SELECT p.kcProfile, i.kcInspItem, i.strFormat FROM (SELECT %1 AS "
                           "kcProfile) p %2")
                .arg(profileSubquery(), join.sql),
            QVariantList{kcProduct} + join.values};
}

std::optional<SaveLookUps> lookUpForSave(Database& target, const QString& kcProduct,
                                         const QList<MappedItem>& items) {
    const SqlStatement lookUp = lookUpForSaveQuery(kcProduct, items);
    const auto rows = target.query(lookUp.sql, lookUp.values);
    if (!rows)
        return std::nullopt;
    return lookUpsFromRows(*rows, 0);
}

} // namespace tqc
