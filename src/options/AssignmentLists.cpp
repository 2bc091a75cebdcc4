/*
 * Builds the pick lists of the options dialog's assignment columns from the source-type table and
 * from two lookup tables read through a Database, and finds a code's row or an item's description.
 * A failed read gives the rows read so far, or an empty text, rather than an error.
 */
#include "options/AssignmentLists.h"

#include "db/Database.h"
#include "source/SourceType.h"

namespace tqc {

namespace {

QList<PickRow> readRows(Database& db, const QString& sql, const QString& codeColumn,
                        const QString& labelColumn) {
    QList<PickRow> rows;
    // A query that yields nothing adds no rows; each record gives one row from the named code and
    // label columns.
    if (const auto found = db.query(sql))
        for (const QSqlRecord& record : *found)
            rows.append(
                {record.value(codeColumn).toString(), record.value(labelColumn).toString()});
    return rows;
}

} // namespace

std::span<const SourceTypeChoice> sourceTypeChoices() {
    // Built once, on first call, from sourceTypes(); the returned span refers to this static list
    // for the program's life.
    static const QList<SourceTypeChoice> choices = [] {
        QList<SourceTypeChoice> list;
        for (const SourceType& type : sourceTypes())
            list.append({type.dbSourceType, type.caption, type.machineColumn});
        return list;
    }();
    return choices;
}

QStringList sourceFieldsOf(const QString& sourceType) {
    // Unlike the probe-query lookup, the text is passed as given, without upper-casing.
    const std::optional<SourceType> type = sourceTypeNamed(sourceType, 0);
    return type ? type->fields : QStringList();
}

QString sourceFieldHeading(const QString& sourceType) {
    return QStringLiteral("Field Name  (") + sourceType + QLatin1Char(')');
}

QList<PickRow> inspectionItemRows(Database& config) {
    // The no-assignment row has an empty code, so choosing it writes an empty item code.
    QList<PickRow> rows{{QString(), NoAssignmentLabel}};
    rows << readRows(config,
                     QStringLiteral("SELECT kcInspItemLib, strInspItemDesc FROM xlutInspItemLib "
                                    "ORDER BY kcInspItemLib"),
                     QStringLiteral("kcInspItemLib"), QStringLiteral("strInspItemDesc"));
    return rows;
}

QList<PickRow> deviceRows(Database& config) {
    return readRows(
        config, QStringLiteral("SELECT kcDevice, strDeviceDesc FROM xlutDevice ORDER BY kcDevice"),
        QStringLiteral("kcDevice"), QStringLiteral("strDeviceDesc"));
}

int rowOfCode(const QList<PickRow>& rows, const QString& code) {
    for (int row = 0; row < rows.size(); ++row)
        if (rows.at(row).code == code)
            return row;
    return -1;
}

QString inspItemDescription(Database& target, const QString& kcInspItemLib) {
    bool isNumber = false;
    // Surrounding blanks are allowed: " 42 " looks up 42, while "4a" or an empty text returns
    // empty without a query.
    const qint32 code = kcInspItemLib.trimmed().toInt(&isNumber);
    if (!isNumber || !target.isOpen())
        return {};
    const auto description = target.queryValue(
        QStringLiteral("SELECT strInspItemDesc FROM xlutInspItemLib WHERE kcInspItemLib = ?"),
        {code});
    return description ? description->toString() : QString();
}

} // namespace tqc
