#pragma once

#include "db/Dialect.h"

#include <QString>

namespace tqc {

// Why a data tag taken from the source (machine, product, UDF) cannot be written into its target
// column (kcMachine, kcProduct, kcUDF1, kcUDF2); empty when it can. A NUL character is refused on
// every engine; the length only where the target schema sizes the column (50 characters on the
// servers, none in SQLite).
QString tagTextFault(Engine target, const QString& column, const QString& text);

} // namespace tqc
