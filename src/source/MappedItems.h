#pragma once

#include "source/MeasurementMapping.h"

#include <QList>
#include <QString>

#include <span>

namespace tqc {

// A mapping row that takes part in a save: active, with a resolved inspection item.
struct MappedItem {
    int mappingRow = 0; // 1..6
    qint16 kcInspItem = 0;
    QString Field;     // the source column holding the item's values
    double Factor = 1; // Conv, with 0 (or no text) meaning no conversion
};

struct MappedItems {
    QList<MappedItem> items; // in mapping-row order
    QString error;           // why the mapping cannot be used; empty when it can
};

// A conversion factor of 0 means "no conversion".
double effectiveFactor(double factor);

// The mapping rows of a save. A resolved item that is not a 16-bit number or a Conv that is not
// a number is an error: values converted by a misread factor would be stored as measurements.
MappedItems activeMappedItems(std::span<const ResolvedMapRow> mapRows);

} // namespace tqc
