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

double storedIndvValue(const ItemFormats& formats, qint16 kcInspItem, double measured,
                       StepTimer& steps) {
    const ValueFormat& format = formats.itemFormat(kcInspItem);
    steps.step(Procedure, 1);
    const double stored = format.round(measured);
    steps.step(Procedure, 2);
    return stored;
}

bool SaveIndv(RowInserter& insert, qint32 kcInspBatch, const QList<IndvValue>& values,
              StepTimer& steps) {
    for (const IndvValue& value : values) {
        if (!insert.add(
                {kcInspBatch, int(value.kcInspItem), int(value.InspCounter), value.InspValue}))
            return false;
        steps.step(Procedure, 3);
    }
    return true;
}

} // namespace tqc
