#pragma once

#include "batch/MachineRuns.h"
#include "batch/MappedItems.h"
#include "batch/SaveLookUps.h"
#include "db/Database.h"

#include <QStringList>
#include <QVariantList>

namespace tqc {

// A new batch's header row without its profile and run: column names and values in step.
struct BatchHeaderRow {
    QStringList columns;
    QVariantList values;
};

// The keys the new batch got, or which of its two rows could not be written and why.
struct WrittenHeader {
    enum class Failure { None, Run, Header };
    Failure failure = Failure::None;
    DbError error;
    qint32 kcRun = 0;
    qint32 kcInspBatch = 0;
};

// Whether WriteBatchHeader reads the save's look-ups itself: on PostgreSQL the header's insert
// brings them back, a round trip less on every save. Elsewhere the save reads them before its
// transaction: a read inside an SQLite transaction holds a lock that its first write would have
// to upgrade, which fails at once while another relay waits to commit.
bool HeaderReadsLookUps(const Database& target);

// Writes the header of a new batch, with the product's profile, into the machine run found or
// added (and locked) by FindOrAddMachineRun. Call inside the save's transaction. `lookUps` holds
// what the save read before, or receives it when HeaderReadsLookUps().
WrittenHeader WriteBatchHeader(Database& target, const MachineRunRow& run,
                               const BatchHeaderRow& header, const QList<MappedItem>& items,
                               SaveLookUps& lookUps);

} // namespace tqc
