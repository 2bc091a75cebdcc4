/*
 * Turns the resolved mapping rows of a save into the items a batch stores, stopping at the first
 * row whose item or conversion factor cannot be read. Inactive rows and rows with a blank item are
 * skipped. Each kept row carries its row number, its item as a 16-bit number, its source column
 * and its factor.
 */
#include "source/MappedItems.h"

#include <cmath>
#include <limits>

namespace tqc {

namespace {

bool hasResolvedItem(const ResolvedMapRow& row) {
    return !row.InspItem.isNull() && !row.InspItem.toString().trimmed().isEmpty();
}

} // namespace

// For example, a factor of 0 gives 1, and 2.5 stays 2.5.
double effectiveFactor(double factor) {
    return factor == 0 ? 1 : factor;
}

MappedItems activeMappedItems(std::span<const ResolvedMapRow> mapRows) {
    MappedItems result;
    for (std::size_t i = 0; i < mapRows.size(); ++i) {
        const ResolvedMapRow& row = mapRows[i];
        if (!row.isActive() || !hasResolvedItem(row))
            continue;
        // The number counts from 1 over all rows, skipped ones included, so the third row is 3
        // even when the first two are inactive.
        const int number = int(i) + 1;
        bool isInt = false;
        const int item = row.InspItem.toString().trimmed().toInt(&isInt);
        // Text such as "40000" parses as an int but falls outside qint16, so it is reported as not
        // a number too.
        if (!isInt || item < std::numeric_limits<qint16>::min() ||
            item > std::numeric_limits<qint16>::max()) {
            result.error = QStringLiteral("Mapping row %1: inspection item \"%2\" is not a number")
                               .arg(number)
                               .arg(row.InspItem.toString());
            return result;
        }
        // An empty Conv leaves 0 here, which effectiveFactor turns into 1.
        double factor = 0;
        const QString conv = row.mapping.Conv.trimmed();
        if (!conv.isEmpty()) {
            bool isNumber = false;
            factor = conv.toDouble(&isNumber);
            // Text that parses to an infinite or NaN value is refused as well.
            if (!isNumber || !std::isfinite(factor)) {
                result.error =
                    QStringLiteral("Mapping row %1: conversion factor \"%2\" is not a number")
                        .arg(number)
                        .arg(row.mapping.Conv);
                return result;
            }
        }
        result.items.append({number, qint16(item), row.mapping.Field, effectiveFactor(factor)});
    }
    return result;
}

} // namespace tqc
