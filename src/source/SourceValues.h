#pragma once

#include "source/MappedItems.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tqc {

class Database;
struct SampleKey;
struct SourceType;

// One individual value as the save stores it.
struct IndvValue {
    qint16 kcInspItem = 0;
    qint16 InspCounter = 0;
    double InspValue = 0;
};

// A sample's values as read from its source rows, each multiplied by its factor.
struct SampleValues {
    QList<IndvValue> values; // in source-row order, mapping-row order within a row
    QList<qint32> rodIds;    // the source rows read (to be marked taken where the type reserves)
    // Values left out because they are not numbers: why, and the columns they came from.
    QStringList notNumbers;
    QStringList notNumberColumns;
};

// What reading a sample's values came to.
struct SourceValues {
    enum class Failure {
        None,
        SourceUnreadable, // the individual query failed (the error in the source's lastError())
        RowsMisfit,       // the rows lack a mapped column or carry no 16-bit row number
    };
    Failure failure = Failure::None;
    QString misfit; // with RowsMisfit: why, in plain words
    SampleValues sample;
};

// Reads the individual rows of the sample keyed `key` and takes from each the values of the
// mapped items. A row is numbered by the type's IndvOrderField, or counted from 1 where the
// type has none. An empty or Null entry is nothing measured; an entry that is not a finite
// number is left out and named in notNumbers, so that one bad entry neither loses the sample's
// other values nor fails the sample again at every scan. Two mapping rows with the same item
// keep the first value of a row.
SourceValues readSourceValues(Database& source, const SourceType& type, const SampleKey& key,
                              const QList<MappedItem>& items);

} // namespace tqc
