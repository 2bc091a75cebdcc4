#pragma once

#include <QDateTime>

#include <optional>

namespace tqc {

class Clock;
class Database;
class Dialect;
class DiagnosticLogs;
class SystemClockSetter;
struct StatusRowKey;

// The two relay options the target database keeps in its xcftSystem row.
struct SystemSettings {
    bool LogStartupEvents = false;
    qint16 SyncTolerance = 0; // seconds; 0 or less: no automatic clock synchronisation
};

// The statements GetServerDate and GetSystemSettings send.
QString serverDateSql(const Dialect& dialect);
QString systemSettingsSql();
// The statement that reads how far the server's clock, as GetServerDate reads it, is from UTC,
// in whole minutes east of Greenwich.
QString serverUtcOffsetSql(const Dialect& dialect);

// The server's offset from UTC in minutes; nothing when it cannot be read, and why in `why`.
std::optional<int> serverUtcOffsetMinutes(Database& target, QString& why);
// An offset in minutes as "UTC+05:30", "UTC-03:00" or "UTC+00:00".
QString utcOffsetText(int minutes);

// What a failed reading of the server's clock yields: 1899-12-30 00:00:00, which the status row
// shows as the server time and which is never applied to the local clock.
inline const QDateTime ZeroDateTime(QDate(1899, 12, 30), QTime(0, 0));

// The target server's current local date-time; ZeroDateTime when it cannot be read.
QDateTime GetServerDate(Database& target, DiagnosticLogs& logs);

// Reads xcftSystem into `system`; a value that cannot be read keeps its previous value.
void GetSystemSettings(Database& target, DiagnosticLogs& logs, SystemSettings& system);

// A server reading fit to set the clock from: a valid date-time of the years 2000 to 2050 (a failed
// or nonsensical server clock is never applied).
bool isPlausibleServerDate(const QDateTime& server);

// Sets this computer's clock from one reading of the server's date-time, date and time of day
// together, and stamps dtLocal of the status row `row` with the local time afterwards. A failed
// reading, or one before 2000 or after 2050, changes nothing; nor does a server whose clock keeps
// another offset from UTC than this computer's (a server kept in UTC would set a plant's clock
// hours wrong), which is logged and said in `offsetRefusal` when given. When the system refuses to
// set the clock the refusal is logged and dtLocal is still stamped. True when the reading was
// applied.
bool syncClock(Database& target, DiagnosticLogs& logs, SystemClockSetter& clockSetter,
               const Clock& clock, const StatusRowKey& row, QString* offsetRefusal = nullptr);

} // namespace tqc
