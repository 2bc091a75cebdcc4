#pragma once

#include "db/Dialect.h"

#include <QString>

namespace tqc {

// The site check's savepoint inside its one transaction: a statement that fails is rolled back
// to it, so that the statements after it still run (PostgreSQL refuses every statement of a
// transaction after an error otherwise).
QString savepointSql(Engine engine);
QString backToSavepointSql(Engine engine);

} // namespace tqc
