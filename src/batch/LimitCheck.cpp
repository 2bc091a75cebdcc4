/*
 * Compares each stored statistics row with the text limits of its mapping row, driven by a table
 * that pairs each limit field with the statistic it bounds, its direction and its message label.
 * Exceeded limits are appended to one text in table order.
 */
#include "batch/LimitCheck.h"

#include <cmath>

namespace tqc {

namespace {

struct Limit {
    // Member pointers let one loop read any limit text and any statistic through the same entry.
    QString MapRow::*text;
    double StoredStatistics::*statistic;
    bool upper; // fails above the limit, otherwise below it
    const char* label;
};

constexpr Limit Limits[] = {
    {&MapRow::AvgH, &StoredStatistics::Mean, true, "(Avg > "},
    {&MapRow::AvgL, &StoredStatistics::Mean, false, "(Avg < "},
    {&MapRow::MaxH, &StoredStatistics::Maximum, true, "(Max > "},
    {&MapRow::MaxL, &StoredStatistics::Maximum, false, "(Max < "},
    {&MapRow::MinH, &StoredStatistics::Minimum, true, "(Min > "},
    {&MapRow::MinL, &StoredStatistics::Minimum, false, "(Min < "},
};

// The scan goes on after a match so the last mapping row for the item wins; a row whose InspItem
// text is not an integer never matches.
const ResolvedMapRow* lastMappingOf(qint16 item, std::span<const ResolvedMapRow> mapRows) {
    const ResolvedMapRow* found = nullptr;
    for (const ResolvedMapRow& row : mapRows) {
        bool resolved = false;
        const int rowItem = row.InspItem.toInt(&resolved);
        if (resolved && rowItem == item)
            found = &row;
    }
    return found;
}

} // namespace

ValidationOutcome checkLimits(const QList<StoredStatistics>& rows,
                              std::span<const ResolvedMapRow> mapRows) {
    ValidationOutcome outcome;
    for (const StoredStatistics& stats : rows) {
        const ResolvedMapRow* mapping = lastMappingOf(stats.kcInspItem, mapRows);
        if (!mapping)
            continue;
        for (const Limit& limit : Limits) {
            const QString& text = mapping->mapping.*limit.text;
            if (text.isEmpty())
                continue;
            bool isNumber = false;
            const double bound = text.toDouble(&isNumber);
            // An infinite or NaN bound counts as not a number; the early return drops failures
            // already found, so a failed Avg test followed by a MaxH of "abc" still gives failed
            // false.
            if (!isNumber || !std::isfinite(bound))
                return {false, outcome.ValidationText};
            const double value = stats.*limit.statistic;
            if (limit.upper ? value > bound : value < bound) {
                outcome.failed = true;
                outcome.ValidationText +=
                    u' ' + mapping->description() + QLatin1String(limit.label) + text + u')';
            }
        }
    }
    return outcome;
}

} // namespace tqc
