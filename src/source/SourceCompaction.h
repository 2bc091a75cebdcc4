#pragma once

#include "db/ConnectionParameters.h"

#include <QString>

#include <functional>
#include <optional>

namespace tqc {

// The file a compaction writes before it replaces the database: beside it, in the same folder,
// so that the replacement is one rename on the same file system.
QString compactionTempPath(const QString& databasePath);

// Compacts the SQLite file of `spec` (VACUUM INTO the temporary file) and renames the compacted
// copy over it. The caller closes every other connection to the file first. A temporary file
// left by an earlier attempt is replaced. On any failure the original file stays as it was and
// the description of the failure is returned; nothing on success. A write committed by another
// connection between the copy and the replacement (afterCopy runs there) makes it give up too.
std::optional<QString> compactSqliteFile(const ConnectionParameters& spec,
                                         const std::function<void()>& afterCopy = {});

} // namespace tqc
