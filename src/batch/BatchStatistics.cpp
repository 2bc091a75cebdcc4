#include "batch/BatchStatistics.h"

#include "batch/ItemStatistics.h"

#include <QSet>

namespace tqc {

namespace {

// The items that already have a statistics row for the batch; nothing on failure.
std::optional<QSet<qint16>> itemsWithStatistics(Database& target, qint32 kcInspBatch) {
    const auto rows = target.query(
        QStringLiteral("SELECT kcInspItem FROM xdatInspBatchStat WHERE kcInspBatch = ?"),
        {kcInspBatch});
    if (!rows)
        return std::nullopt;
    QSet<qint16> items;
    for (const QSqlRecord& row : *rows)
        items.insert(qint16(row.value(0).toInt()));
    return items;
}

} // namespace

StatStatements PrepareStatStatements(Database& target) {
    return {target.prepare(QStringLiteral("INSERT INTO xdatInspBatchStat (Minimum, Maximum, Mean, "
                                          "SD, CoV, Rng, intSize, kcInspBatch, kcInspItem) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")),
            std::nullopt};
}

bool CalcBatchStats(Database& target, StatStatements& statements, qint32 kcInspBatch,
                    const QList<ItemValues>& items, const ItemFormats& formats) {
    auto existing = itemsWithStatistics(target, kcInspBatch);
    if (!existing)
        return false;

    std::optional<qsizetype> lastCount;
    for (const ItemValues& item : items) {
        if (item.values.isEmpty())
            break;
        const ItemStatistics s =
            computeItemStatistics(item.values, formats.GetItemFormat(item.kcInspItem));
        // Both statements take the figures first and the key last.
        const QVariantList row{s.Minimum.number, s.Maximum.number, s.Mean.number,
                               s.SD.number,      s.CoV.number,     s.Rng.number,
                               s.intSize,        kcInspBatch,      int(item.kcInspItem)};
        if (existing->contains(item.kcInspItem) && !statements.update)
            statements.update.emplace(target.prepare(
                QStringLiteral("UPDATE xdatInspBatchStat SET Minimum = ?, Maximum = ?, Mean = ?, "
                               "SD = ?, CoV = ?, Rng = ?, intSize = ? "
                               "WHERE kcInspBatch = ? AND kcInspItem = ?")));
        Statement& write =
            existing->contains(item.kcInspItem) ? *statements.update : statements.insert;
        if (!write.exec(row))
            return false;
        existing->insert(item.kcInspItem);
        lastCount = item.values.size();
    }
    if (!lastCount)
        return true;
    return target.exec(
        QStringLiteral("UPDATE xdatInspBatch SET intBatchSize = ? WHERE kcInspBatch = ?"),
        {int(*lastCount), kcInspBatch});
}

} // namespace tqc
