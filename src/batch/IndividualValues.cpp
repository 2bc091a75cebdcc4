#include "batch/IndividualValues.h"

#include "batch/StepTimer.h"

namespace tqc {

namespace {

const QString Procedure = QStringLiteral("SaveIndv");

} // namespace

std::optional<ItemFormats> ItemFormats::lookUp(Database& target, const QList<MappedItem>& items) {
    ItemFormats formats;
    if (items.isEmpty())
        return formats;
    QStringList marks;
    QVariantList keys;
    for (const MappedItem& item : items) {
        marks << QStringLiteral("?");
        keys << int(item.kcInspItem);
    }
    const auto rows = target.query(
        QStringLiteral("SELECT kcInspItem, strFormat FROM xlutInspItem WHERE kcInspItem IN (%1)")
            .arg(marks.join(QStringLiteral(", "))),
        keys);
    if (!rows)
        return std::nullopt;
    for (const QSqlRecord& row : *rows)
        formats.m_formats.insert(qint16(row.value(0).toInt()),
                                 ValueFormat(row.value(1).toString()));
    return formats;
}

const ValueFormat& ItemFormats::GetItemFormat(qint16 kcInspItem) const {
    static const ValueFormat defaultFormat;
    const auto found = m_formats.constFind(kcInspItem);
    return found == m_formats.cend() ? defaultFormat : *found;
}

RowInserter IndvInserter(Database& target) {
    return RowInserter(target,
                       QStringLiteral("INSERT INTO xdatInspBatchIndv (kcInspBatch, kcInspItem, "
                                      "InspCounter, InspValue, ynExclude)"),
                       QStringLiteral("(?, ?, ?, ?, 0)"));
}

IndvWriter::IndvWriter(RowInserter& insert, qint32 kcInspBatch, const ItemFormats& formats,
                       StepTimer& steps)
    : m_insert(insert)
    , m_batch(kcInspBatch)
    , m_formats(formats)
    , m_steps(steps) {}

std::optional<double> IndvWriter::SaveIndv(qint16 kcInspItem, qint16 InspCounter, double InspValue,
                                           double Factor) {
    const ValueFormat& format = m_formats.GetItemFormat(kcInspItem);
    m_steps.step(Procedure, 1);
    const double stored = format.round(InspValue * effectiveFactor(Factor));
    m_steps.step(Procedure, 2);
    if (!m_insert.add({m_batch, int(kcInspItem), int(InspCounter), stored}))
        return std::nullopt;
    m_steps.step(Procedure, 3);
    return stored;
}

bool IndvWriter::Finish() {
    return m_insert.flush();
}

} // namespace tqc
