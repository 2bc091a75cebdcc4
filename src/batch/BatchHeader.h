#pragma once

#include "batch/MachineRuns.h"
#include "batch/SaveLookUps.h"
#include "db/Database.h"
#include "source/MappedItems.h"

#include <QStringList>
#include <QVariantList>

namespace tqc {

// A new batch's header row without its profile and run: column names and values in step.
struct BatchHeaderRow {
    QStringList columns;
    QVariantList values;
};

// The columns of a new batch's header that the save fills, in the order of its values; the save
// adds intBatchSize when the sample has values.
QStringList batchHeaderColumns();

// The keys the new batch got, or which of its two rows could not be written and why.
struct WrittenHeader {
    enum class Failure { None, Run, Header };
    Failure failure = Failure::None;
    DbError error;
    qint32 kcRun = 0;
    qint32 kcInspBatch = 0;
};

// Whether writeBatchHeader reads the save's look-ups itself: on PostgreSQL the header's insert
// brings them back, a round trip less on every save. Elsewhere the save reads them before its
// transaction: a read inside an SQLite transaction holds a lock that its first write would have
// to upgrade, which fails at once while another relay waits to commit.
bool headerReadsLookUps(const Database& target);

// PostgreSQL's header insert: one statement adds the header to an existing run, which it finds
// and locks, and reads the look-ups; the run's column stays null when there is no run yet, and
// the second statement sets it (kcRun, kcInspBatch) once the run is added.
QString headerInsertReadingLookUpsSql(const BatchHeaderRow& header, const RunCriterion& criterion,
                                      const ItemFormatsJoin& formats);
QString headerRunUpdateSql();

// Writes the header of a new batch, with the product's profile, into the machine run found or
// added (and locked) by findOrAddMachineRun. Call inside the save's transaction. `lookUps` holds
// what the save read before, or receives it when headerReadsLookUps().
WrittenHeader writeBatchHeader(Database& target, const MachineRunRow& run,
                               const BatchHeaderRow& header, const QList<MappedItem>& items,
                               SaveLookUps& lookUps);

} // namespace tqc
