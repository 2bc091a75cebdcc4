#pragma once

#include <QString>

#include <optional>

namespace tqc {

class Database;

// Whether the source has an index whose first column is `column` of `table`, asked of the
// engine's own catalogue (names bound as values); nothing when the source could not tell.
// Without one, every scan reads the whole table.
std::optional<bool> hasIndexLeadingWith(Database& source, const QString& table,
                                        const QString& column);

} // namespace tqc
