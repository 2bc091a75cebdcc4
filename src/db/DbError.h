#pragma once

#include <QString>

namespace tqc {

// One failure as the operator and the message log see it. Never holds a password.
struct DbError {
    QString source;      // the Qt Sql driver, e.g. "QSQLITE"
    QString number;      // the engine's native code, or the Qt error type when it has none
    QString description; // the first error's description
};

} // namespace tqc
