#pragma once

#include "db/Dialect.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace tqc {

// Date-time text as SQLite stores it: local wall-clock "yyyy-MM-dd HH:mm:ss", for comparing and
// showing stored date-times. A value to bind goes as the QDateTime itself (see Database).
QString dateTimeToDb(const QDateTime& value);
// A date-time as an engine returns it (text or timestamp) as a local date-time; invalid when
// the value is null or not a date-time.
QDateTime dateTimeFromDb(const QVariant& value);

// A date-time as Database binds it for the Qt Sql driver `driver`, so that every engine stores the
// same wall-clock time, to the millisecond on SQL Server and to the second elsewhere; a null for
// an invalid one.
QVariant boundDateTime(const QDateTime& value, const QString& driver, Engine engine);

} // namespace tqc
