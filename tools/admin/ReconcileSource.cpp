/*
 * Builds the source side of a reconciliation. samplesFromQuery rewrites a source type's header
 * query to read every sample stamped from a given time, ordered by time and key. readSourceSamples
 * runs that query and turns each row into a SourceSample holding its key, whole-second time,
 * machine and product, and the first tag text fault for the target engine. withTakenRows adjusts a
 * type so the rows its scan condition would leave out are read too.
 */
#include "ReconcileSource.h"

#include "db/Database.h"
#include "settings/Settings.h"
#include "source/TagText.h"

namespace tqc {

namespace {

QString columnText(const QVariantList& row, int column) {
    return column < 0 ? QString() : row.at(column).toString();
}

} // namespace

SourceType withTakenRows(SourceType type) {
    if (!type.reservesRows || type.ScanCondition.isEmpty())
        return type;
    const QString taken = QStringLiteral(" AND ") + type.ScanCondition;
    // remove() drops every occurrence of " AND " plus the condition from both tails; the condition
    // written any other way stays.
    type.HeaderQueryTail.remove(taken);
    type.IndvQueryTail.remove(taken);
    type.ScanCondition.clear();
    return type;
}

std::optional<SourceQuery> samplesFromQuery(const SourceType& type, const QDateTime& from) {
    // The last " WHERE " and what follows it in the head are replaced. With head "SELECT a FROM t
    // WHERE x", time field T and key K, the query becomes "SELECT a FROM t WHERE T >= ?" plus the
    // tail plus " ORDER BY T, K".
    const qsizetype where = type.HeaderQueryHead.lastIndexOf(QLatin1String(" WHERE "));
    if (where < 0)
        return std::nullopt;
    const QString sql = type.HeaderQueryHead.left(where) +
                        QStringLiteral(" WHERE %1 >= ?").arg(type.TimeField) +
                        type.HeaderQueryTail +
                        QStringLiteral(" ORDER BY %1, %2").arg(type.TimeField, type.KeyField);
    return SourceQuery{sql, {from}};
}

std::optional<QList<SourceSample>> readSourceSamples(Database& source, const SourceType& type,
                                                     const Settings& settings,
                                                     const QDateTime& from, Engine targetEngine) {
    const std::optional<SourceQuery> query = samplesFromQuery(type, from);
    if (!query)
        return std::nullopt;
    const auto read = source.queryValues(query->sql, query->values);
    if (!read)
        return std::nullopt;

    const DataMappingSettings& mapping = settings.mapping;
    const QSqlRecord& columns = read->columns;
    const int keyColumn = columns.indexOf(type.KeyField);
    const int timeColumn = columns.indexOf(type.TimeField);
    const auto tagColumn = [&columns](qint16 option, const QString& field) {
        // Only option 0 reads the tag from a column; otherwise, or when the field is absent, the
        // column is -1 and its text empty.
        return option == 0 ? columns.indexOf(field) : -1;
    };
    const struct {
        int column;
        const char* target;
    } tags[] = {{tagColumn(mapping.MachineOption, mapping.MachineField), "kcMachine"},
                {tagColumn(mapping.ProductOption, mapping.ProductField), "kcProduct"},
                {tagColumn(mapping.UDF1Option, mapping.UDF1Field), "kcUDF1"},
                {tagColumn(mapping.UDF2Option, mapping.UDF2Field), "kcUDF2"}};

    QList<SourceSample> samples;
    samples.reserve(read->rows.size());
    for (const QVariantList& row : read->rows) {
        SourceSample sample;
        const QVariant key = keyColumn < 0 ? QVariant() : row.at(keyColumn);
        // Text keys lose their braces, so {K} and K match.
        if (type.KeyIsText)
            sample.key.AltSourceID = key.toString().remove(u'{').remove(u'}');
        else
            sample.key.SourceID = key.toInt();
        sample.time = dateTimeFromDb(timeColumn < 0 ? QVariant() : row.at(timeColumn));
        if (!sample.time.isValid())
            continue; // no sample the relay could take either
        // Milliseconds are dropped so times compare at whole seconds, like the window start.
        sample.time = sample.time.addMSecs(-sample.time.time().msec());
        sample.machine = mapping.MachineOption == 0 ? columnText(row, tags[0].column)
                                                    : settings.batchTags.Machine;
        sample.product = columnText(row, tags[1].column);
        for (const auto& tag : tags) {
            // Only the first tag with a fault is kept; tags without a column are not checked.
            if (tag.column < 0)
                continue;
            sample.headerFault = tagTextFault(targetEngine, QString::fromLatin1(tag.target),
                                              columnText(row, tag.column));
            if (!sample.headerFault.isEmpty())
                break;
        }
        samples.append(std::move(sample));
    }
    return samples;
}

} // namespace tqc
