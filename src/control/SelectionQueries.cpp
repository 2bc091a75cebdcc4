/*
 * Supplies the selection dialog: its captions, the type and value lists of the four data tags read
 * from the target database, the row to preselect, and the write of a machine's stored default.
 * Machine and product values are filtered by a numeric type code; UDF1 and UDF2 list the distinct
 * codes already used in xdatInspBatch. Each list query goes through entries(), which turns a
 * failed query into an empty list.
 */
#include "control/SelectionQueries.h"

#include "db/Database.h"

#include <QSqlRecord>

namespace tqc {

// The first row whose code equals current wins; otherwise row 0, or -1 for an empty list. Example:
// codes A and B with current B give 1; current Z gives 0.
int preselectedRow(const QList<SelectionEntry>& entries, const QString& current) {
    for (qsizetype row = 0; row < entries.size(); ++row)
        if (entries.at(row).code == current)
            return static_cast<int>(row);
    return entries.isEmpty() ? -1 : 0;
}

QString selectionCaption(SelectionKind kind) {
    switch (kind) {
    case SelectionKind::Machine:
        return QStringLiteral(" Machine Selection");
    case SelectionKind::Product:
        return QStringLiteral(" Product Selection");
    case SelectionKind::UDF1:
        return QStringLiteral(" Work Order Selection");
    case SelectionKind::UDF2:
        break;
    }
    return QStringLiteral(" UDF2 Selection");
}

// Agrees with selectionTypes: only these two kinds have a type list.
bool selectionHasTypes(SelectionKind kind) {
    return kind == SelectionKind::Machine || kind == SelectionKind::Product;
}

SelectionQueries::SelectionQueries(Database& target)
    : m_target(target) {}

QList<SelectionEntry> SelectionQueries::selectionTypes(SelectionKind kind) {
    if (kind == SelectionKind::Machine)
        return entries(QStringLiteral("SELECT kcMachineType, strMachineTypeDesc FROM "
                                      "xlutMachineType ORDER BY kcMachineType"),
                       {});
    if (kind == SelectionKind::Product)
        return entries(QStringLiteral("SELECT kcProductType, strProductTypeDesc FROM "
                                      "xlutProductType ORDER BY kcProductType"),
                       {});
    return {};
}

QList<SelectionEntry> SelectionQueries::selectionValues(SelectionKind kind,
                                                        const QString& typeCode) {
    // The type code is a number; a code that is none matches nothing.
    bool isNumber = false;
    // toInt rejects text such as 4a, and then machine and product return an empty list instead of
    // querying with type 0.
    const int type = typeCode.toInt(&isNumber);
    switch (kind) {
    case SelectionKind::Machine:
        if (!isNumber)
            return {};
        return entries(QStringLiteral("SELECT kcMachine, strMachineDesc FROM xlutMachine "
                                      "WHERE kcMachineType = ? ORDER BY kcMachine"),
                       {type});
    case SelectionKind::Product:
        if (!isNumber)
            return {};
        return entries(QStringLiteral("SELECT kcProduct, strProductDesc FROM xlutProduct "
                                      "WHERE kcProductType = ? ORDER BY kcProduct"),
                       {type});
    case SelectionKind::UDF1:
        // typeCode is ignored here; GROUP BY lists each code once, in descending code order.
        return entries(QStringLiteral("SELECT kcUDF1 FROM xdatInspBatch WHERE kcUDF1 IS NOT "
                                      "NULL GROUP BY kcUDF1 ORDER BY kcUDF1 DESC"),
                       {});
    case SelectionKind::UDF2:
        break;
    }
    return entries(QStringLiteral("SELECT kcUDF2 FROM xdatInspBatch WHERE kcUDF2 IS NOT NULL "
                                  "GROUP BY kcUDF2 ORDER BY kcUDF2 DESC"),
                   {});
}

bool SelectionQueries::SaveSysDefault(SelectionKind kind, const QString& machine,
                                      const QString& value) {
    QString sql;
    QVariantList params;
    switch (kind) {
    // The machine kind writes nothing and reports false.
    case SelectionKind::Machine:
        return false;
    case SelectionKind::Product:
        // Only the default product: the machine's product type picks its item mappings and
        // is not the operator's to change from here.
        sql = QStringLiteral("UPDATE xlutMachine SET kcProduct = ? WHERE kcMachine = ?");
        params = {value, machine};
        break;
    case SelectionKind::UDF1:
        sql = QStringLiteral("UPDATE xlutMachine SET kcUDF1 = ? WHERE kcMachine = ?");
        params = {value, machine};
        break;
    case SelectionKind::UDF2:
        sql = QStringLiteral("UPDATE xlutMachine SET kcUDF2 = ? WHERE kcMachine = ?");
        params = {value, machine};
        break;
    }
    // The machine must exist first: a count of 0 answers false without the update, and so does a
    // failed count query. True means the row was found and the update ran without error.
    const auto found = m_target.queryValue(
        QStringLiteral("SELECT COUNT(*) FROM xlutMachine WHERE kcMachine = ?"), {machine});
    if (found && found->toInt() == 0)
        return false;
    if (!found || !m_target.exec(sql, params))
        return false;
    return true;
}

// A failed query yields the same empty list as no rows; single-column queries get an empty
// description.
QList<SelectionEntry> SelectionQueries::entries(const QString& sql, const QVariantList& params) {
    const auto rows = m_target.query(sql, params);
    if (!rows)
        return {};
    QList<SelectionEntry> list;
    for (const QSqlRecord& row : *rows)
        list.append(
            {row.value(0).toString(), row.count() > 1 ? row.value(1).toString() : QString()});
    return list;
}

} // namespace tqc
