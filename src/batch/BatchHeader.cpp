/*
 * Writes a new batch's header and attaches it to a machine run, taking one of two paths chosen by
 * headerReadsLookUps. On PostgreSQL a single statement inserts the header, takes an existing run's
 * key through a locking subquery and returns the look-ups. If no run matched, the run is found or
 * added and a second statement sets its key. On other engines the run is found or added first,
 * then the header is inserted with the profile read earlier. Each failure path names which row
 * failed and why.
 */
#include "batch/BatchHeader.h"

#include "platform/ProgramIdentity.h"

namespace tqc {

namespace {

// Leaves both keys at 0; callers read them only when failure is None.
WrittenHeader failedAt(WrittenHeader::Failure failure, const DbError& error) {
    return {failure, error};
}

} // namespace

// Placeholders: %1 is the columns, %2 one "?" per column, %3 the profile subquery (0 when it
// yields null), %4 the run criterion, %5 the formats join. With intBatchSize added there are
// eleven columns and eleven "?". Values are then bound as the header values, kcProduct, the
// criterion's values and the formats' values, which is their order in the text.
QString headerInsertReadingLookUpsSql(const BatchHeaderRow& header, const RunCriterion& criterion,
                                      const ItemFormatsJoin& formats) {
    return QStringLiteral("WITH h AS (INSERT INTO xdatInspBatch (%1, kcProfile, kcRun) VALUES "
                          "(%2, COALESCE(%3, 0), (SELECT kcRun FROM xdatMachineRun WHERE %4 FOR "
                          "UPDATE)) RETURNING kcInspBatch, kcRun, kcProfile) "
                          "SELECT h.kcInspBatch, h.kcRun, h.kcProfile, i.kcInspItem, i.strFormat "
                          "FROM h %5")
        .arg(header.columns.join(QStringLiteral(", ")),
             QStringList(header.columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")),
             profileSubquery(), criterion.sql, formats.sql);
}

// BatchSaver::writeBatch builds the header values in this same order, so a change here needs the
// same change there.
QStringList batchHeaderColumns() {
    return {QStringLiteral("dtBatchDate"),  QStringLiteral("kcMachine"),
            QStringLiteral("kcProduct"),    QStringLiteral("kcDevice"),
            QStringLiteral("kcUDF1"),       QStringLiteral("kcUDF2"),
            QStringLiteral("intSourceID"),  QStringLiteral("dtUpdated"),
            QStringLiteral("dtActivation"), QStringLiteral("ExType")};
}

QString headerRunUpdateSql() {
    return QStringLiteral("UPDATE xdatInspBatch SET kcRun = ? WHERE kcInspBatch = ?");
}

namespace {

WrittenHeader writeReadingLookUps(Database& target, const MachineRunRow& run,
                                  const BatchHeaderRow& header, const QList<MappedItem>& items,
                                  SaveLookUps& lookUps) {
    const RunCriterion criterion = machineRunCriterion(run);
    const ItemFormatsJoin formats = itemFormatsJoin(items);
    const auto rows = target.query(headerInsertReadingLookUpsSql(header, criterion, formats),
                                   header.values + QVariantList{run.kcProduct} + criterion.values +
                                       formats.values);
    if (!rows)
        return failedAt(WrittenHeader::Failure::Header, target.lastError());
    // A successful statement with no row counts as a header failure with error number "0".
    if (rows->isEmpty())
        return failedAt(WrittenHeader::Failure::Header,
                        {programTitle(), QStringLiteral("0"),
                         QStringLiteral("No generated key returned for xdatInspBatch")});
    // Row columns are 0 kcInspBatch, 1 kcRun, 2 kcProfile, then the item key and format. The
    // look-ups are read from column 2 onward.
    lookUps = lookUpsFromRows(*rows, 2);
    const QSqlRecord& keys = rows->first();
    const qint32 kcInspBatch = keys.value(0).toInt();
    // A non-null kcRun means the subquery found, and locked, an existing run.
    if (!keys.isNull(1))
        return {WrittenHeader::Failure::None, {}, keys.value(1).toInt(), kcInspBatch};
    DbError error;
    // No run matched, so the header was stored with a null run. The run is added in the same
    // transaction, and then the header is pointed at it.
    const auto kcRun = findOrAddMachineRun(target, run, error);
    if (!kcRun)
        return failedAt(WrittenHeader::Failure::Run, error);
    if (!target.exec(headerRunUpdateSql(), {*kcRun, kcInspBatch}))
        return failedAt(WrittenHeader::Failure::Header, target.lastError());
    return {WrittenHeader::Failure::None, {}, *kcRun, kcInspBatch};
}

} // namespace

bool headerReadsLookUps(const Database& target) {
    return target.engine() == Engine::Postgres;
}

WrittenHeader writeBatchHeader(Database& target, const MachineRunRow& run,
                               const BatchHeaderRow& header, const QList<MappedItem>& items,
                               SaveLookUps& lookUps) {
    if (headerReadsLookUps(target))
        return writeReadingLookUps(target, run, header, items, lookUps);
    DbError error;
    const auto kcRun = findOrAddMachineRun(target, run, error);
    if (!kcRun)
        return failedAt(WrittenHeader::Failure::Run, error);
    // Here kcProfile comes from the look-ups the save read before its transaction.
    const auto kcInspBatch = target.insertReturningKey(
        QStringLiteral("xdatInspBatch"),
        header.columns + QStringList{QStringLiteral("kcProfile"), QStringLiteral("kcRun")},
        header.values + QVariantList{lookUps.kcProfile, *kcRun}, QStringLiteral("kcInspBatch"));
    if (!kcInspBatch)
        return failedAt(WrittenHeader::Failure::Header, target.lastError());
    // The generated key is narrowed to qint32.
    return {WrittenHeader::Failure::None, {}, *kcRun, qint32(*kcInspBatch)};
}

} // namespace tqc
