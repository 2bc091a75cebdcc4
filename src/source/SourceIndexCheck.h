#pragma once

#include "db/Dialect.h"

#include <QString>

#include <optional>

namespace tqc {

class Database;

// Whether the source has an index whose first column is `column` of `table`, asked of the
// engine's own catalogue (names bound as values); nothing when the source could not tell.
// Without one, every scan reads the whole table.
std::optional<bool> hasIndexLeadingWith(Database& source, const QString& table,
                                        const QString& column);

// The catalogue query hasIndexLeadingWith sends, binding the table and the column.
QString indexCatalogueSql(Engine engine);

} // namespace tqc
