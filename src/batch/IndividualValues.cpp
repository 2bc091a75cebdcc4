/*
 * Keeps each item's value format in a hash and writes a batch's individual values through a row
 * inserter. Each value is rounded in place before it is added, so the caller's list holds the
 * figures as stored.
 */
#include "batch/IndividualValues.h"

#include "log/StepTimer.h"

namespace tqc {

namespace {

const QString Procedure = QStringLiteral("SaveIndv");

} // namespace

void ItemFormats::insert(qint16 kcInspItem, const QString& strFormat) {
    m_formats.insert(kcInspItem, ValueFormat(strFormat));
}

const ValueFormat& ItemFormats::itemFormat(qint16 kcInspItem) const {
    // A function-local static gives a reference that stays valid for items with no entry.
    static const ValueFormat defaultFormat;
    const auto found = m_formats.constFind(kcInspItem);
    return found == m_formats.cend() ? defaultFormat : *found;
}

RowShape indvRowShape() {
    return {QStringLiteral("INSERT INTO xdatInspBatchIndv (kcInspBatch, kcInspItem, InspCounter, "
                           "InspValue, ynExclude)"),
            QStringLiteral("(?, ?, ?, ?, 0)")};
}

RowInserter indvInserter(Database& target) {
    return RowInserter(target, indvRowShape());
}

bool SaveIndv(RowInserter& insert, qint32 kcInspBatch, const ItemFormats& formats,
              QList<IndvValue>& values, StepTimer& steps) {
    for (IndvValue& value : values) {
        const ValueFormat& format = formats.itemFormat(value.kcInspItem);
        // Marks 1 to 3 bracket the rounding and the insert, so the step timer can place time, or a
        // stop, within SaveIndv.
        steps.step(Procedure, 1);
        value.InspValue = format.round(value.InspValue);
        steps.step(Procedure, 2);
        if (!insert.add(
                {kcInspBatch, int(value.kcInspItem), int(value.InspCounter), value.InspValue}))
            return false;
        steps.step(Procedure, 3);
    }
    return true;
}

} // namespace tqc
