#pragma once

#include "batch/LimitCheck.h"
#include "db/Database.h"

#include <span>

namespace tqc {

// Checks the stored statistics rows of a batch against the limits of the mapping rows. Any
// failure to read them counts as passed (failed false): the batch stays as written.
ValidationOutcome CheckValidationFailed(Database& target, qint32 kcInspBatch,
                                        std::span<const ResolvedMapRow> mapRows);

// Validation mode 1: removes the batch, its statistics and its values (in this order).
bool DeleteBatch(Database& target, qint32 kcInspBatch);

// Validation mode 2: keeps the batch but takes it out of the counts, with the reason.
bool ExcludeBatch(Database& target, qint32 kcInspBatch, const QString& reason);

// The statements above: the read of the batch's statistics, the deletes (in their order) and the
// exclusion.
QString ValidationStatisticsSql();
QStringList DeleteBatchSql();
SqlStatement ExcludeBatchStatement(qint32 kcInspBatch, const QString& reason);

} // namespace tqc
