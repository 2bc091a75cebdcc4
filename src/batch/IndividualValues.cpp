#include "batch/IndividualValues.h"

#include "batch/StepTimer.h"

namespace tqc {

namespace {

const QString Procedure = QStringLiteral("SaveIndv");

} // namespace

ValueFormat GetItemFormat(Database& target, qint16 kcInspItem) {
    const auto pattern =
        target.queryValue(QStringLiteral("SELECT strFormat FROM xlutInspItem WHERE kcInspItem = ?"),
                          {int(kcInspItem)});
    return ValueFormat(pattern ? pattern->toString() : QString());
}

ItemFormats GetItemFormats(Database& target, const QList<MappedItem>& items) {
    ItemFormats formats;
    for (const MappedItem& item : items)
        if (!formats.contains(item.kcInspItem))
            formats.insert(item.kcInspItem, GetItemFormat(target, item.kcInspItem));
    return formats;
}

Statement PrepareIndvInsert(Database& target) {
    return target.prepare(
        QStringLiteral("INSERT INTO xdatInspBatchIndv (kcInspBatch, kcInspItem, InspCounter, "
                       "InspValue, ynExclude) VALUES (?, ?, ?, ?, 0)"));
}

IndvWriter::IndvWriter(Statement& insert, qint32 kcInspBatch, const ItemFormats& formats,
                       StepTimer& steps)
    : m_insert(insert)
    , m_batch(kcInspBatch)
    , m_formats(formats)
    , m_steps(steps) {}

std::optional<double> IndvWriter::SaveIndv(qint16 kcInspItem, qint16 InspCounter, double InspValue,
                                           double Factor) {
    static const ValueFormat defaultFormat;
    const auto found = m_formats.constFind(kcInspItem);
    const ValueFormat& format = found == m_formats.cend() ? defaultFormat : *found;
    m_steps.step(Procedure, 1);
    const double stored = format.format(InspValue * effectiveFactor(Factor)).number;
    m_steps.step(Procedure, 2);
    if (!m_insert.exec({m_batch, int(kcInspItem), int(InspCounter), stored}))
        return std::nullopt;
    m_steps.step(Procedure, 3);
    return stored;
}

} // namespace tqc
