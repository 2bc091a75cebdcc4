#pragma once

#include "batch/LimitCheck.h"
#include "db/Database.h"

#include <span>

namespace tqc {

// Checks the stored statistics rows of a batch against the limits of the mapping rows. Any
// failure to read them counts as passed (failed false): the batch stays as written.
ValidationOutcome checkValidationFailed(Database& target, qint32 kcInspBatch,
                                        std::span<const ResolvedMapRow> mapRows);

// Validation mode 1: removes the batch's values, its statistics and then the batch itself.
bool deleteBatch(Database& target, qint32 kcInspBatch);

// Validation mode 2: keeps the batch but takes it out of the counts, with the reason.
bool excludeBatch(Database& target, qint32 kcInspBatch, const QString& reason);

// The statements above: the read of the batch's statistics, the deletes (in their order) and the
// exclusion.
QString validationStatisticsSql();
QStringList deleteBatchSql();
SqlStatement excludeBatchStatement(qint32 kcInspBatch, const QString& reason);

} // namespace tqc
