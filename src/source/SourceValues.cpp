/*
 * Reads one sample's individual rows from the source and turns the mapped columns into numbers
 * keyed by inspection item and row counter. readSourceValues() runs the type's individual query
 * for the key, checks that every mapped field and any ordering column exist, then walks the rows.
 * Along the way it skips blank cells, notes values that are not numbers, scales numbers by each
 * item's Factor and records every row's counter in rodIds.
 */
#include "source/SourceValues.h"

#include "db/Database.h"
#include "source/SourceQueries.h"

#include <QSet>

#include <cmath>
#include <utility>

namespace tqc {

namespace {

SourceValues misfit(QString why) {
    // A failure carrying a message and an empty sample.
    return {SourceValues::Failure::RowsMisfit, std::move(why), {}};
}

} // namespace

SourceValues readSourceValues(Database& source, const SourceType& type, const SampleKey& key,
                              const QList<MappedItem>& items) {
    const SourceQuery indv = indvQuery(type, key);
    const auto read = source.queryValues(indv.sql, indv.values);
    if (!read)
        return {SourceValues::Failure::SourceUnreadable, {}, {}};

    // Column positions, checked when there are rows.
    QList<int> columns;
    int orderColumn = -1;
    // With no rows the columns are not checked, and the result is an empty sample with no failure.
    if (!read->rows.isEmpty()) {
        const QSqlRecord& first = read->columns;
        for (const MappedItem& item : items) {
            // columns[i] holds the position of items[i]'s field.
            columns << first.indexOf(item.Field);
            if (columns.last() < 0)
                return misfit(QStringLiteral("The sample's rows have no column \"%1\" (mapping "
                                             "row %2)")
                                  .arg(item.Field)
                                  .arg(item.mappingRow));
        }
        if (type.hasIndvOrderField()) {
            orderColumn = first.indexOf(type.IndvOrderField);
            if (orderColumn < 0)
                return misfit(QStringLiteral("The sample's rows have no column \"%1\"")
                                  .arg(type.IndvOrderField));
        }
    }

    // Two mapping rows with the same item would write the same (item, counter) twice: the first
    // value stands, as the table's key demands.
    SourceValues result;
    SampleValues& sample = result.sample;
    QSet<quint32> written;
    written.reserve(read->rows.size() * items.size());
    const auto itemAndCounter = [](qint16 item, qint64 counter) {
        // The item goes into the high 16 bits and the counter into the low 16. For example, item 3
        // with counter 5 gives 0x00030005, and counter -1 becomes 0xFFFF.
        return quint32(quint16(item)) << 16 | quint16(counter);
    };
    qint64 rowNumber = 0;
    for (const QVariantList& row : read->rows) {
        ++rowNumber;
        bool isCounter = true;
        const qint64 counter =
            orderColumn < 0 ? rowNumber : row.at(orderColumn).toLongLong(&isCounter);
        // A counter that is not a whole number, or lies outside -32768..32767, fails the whole
        // read.
        if (!isCounter || !std::in_range<qint16>(counter))
            return misfit(QStringLiteral("Row number \"%1\" of the sample is not a 16-bit number")
                              .arg(orderColumn < 0 ? QString::number(rowNumber)
                                                   : row.at(orderColumn).toString()));
        for (qsizetype i = 0; i < items.size(); ++i) {
            const MappedItem& item = items[i];
            const QVariant& raw = row.at(columns[i]);
            // Text made only of whitespace counts as empty.
            const bool blank =
                raw.typeId() == QMetaType::QString && raw.toString().trimmed().isEmpty();
            if (raw.isNull() || blank)
                continue; // nothing measured for this item in this row
            bool isNumber = false;
            const double value = raw.toDouble(&isNumber);
            // NaN and infinity are left out like text, each noted once per cell.
            if (!isNumber || !std::isfinite(value)) {
                sample.notNumbers << QStringLiteral("Value \"%1\" in column \"%2\" of row %3 is "
                                                    "not a number: left out")
                                         .arg(raw.toString(), item.Field)
                                         .arg(counter);
                sample.notNumberColumns << item.Field;
                continue;
            }
            const quint32 itemKey = itemAndCounter(item.kcInspItem, counter);
            if (written.contains(itemKey))
                continue;
            // The stored value is scaled by the item's factor. For example, 12.5 with Factor 0.1
            // gives 1.25.
            sample.values.append({item.kcInspItem, qint16(counter), value * item.Factor});
            written.insert(itemKey);
        }
        // Each row's counter is recorded, even when all of its cells were blank.
        sample.rodIds << qint32(counter);
    }
    return result;
}

} // namespace tqc
