/*
 * Reads the target server's clock and xcftSystem settings and sets this computer's clock from the
 * server. GetServerDate and serverUtcOffsetMinutes each send a dialect-specific query through
 * Database; syncClock combines them, applying a reading only when it is plausible and the server's
 * UTC offset equals this computer's at that date-time, then stamps the status row. Failures go to
 * DiagnosticLogs under one form name.
 */
#include "db/ServerTime.h"

#include "db/Database.h"
#include "db/DbDateTime.h"
#include "db/StatusRow.h"
#include "log/DiagnosticLogs.h"
#include "platform/Clock.h"
#include "platform/SystemClockSetter.h"

#include <cstdlib>
#include <limits>

namespace tqc {

namespace {

const QString Form = QStringLiteral("Module");

// This overload logs the driver's own source and number; the next one, for failures the program
// finds itself, logs the driver name with number "0".
void report(DiagnosticLogs& logs, const QString& procedure, const DbError& error) {
    logs.reportError(Form, procedure, 0, error.source, error.number, error.description);
}

void report(DiagnosticLogs& logs, const QString& procedure, const Database& db,
            const QString& description) {
    logs.reportError(Form, procedure, 0, db.driverName(), QStringLiteral("0"), description);
}

} // namespace

QString serverDateSql(const Dialect& dialect) {
    return QStringLiteral("SELECT %1 AS ReturnDate").arg(dialect.currentDateTimeExpression());
}

QString serverUtcOffsetSql(const Dialect& dialect) {
    switch (dialect.engine()) {
    case Engine::SqlServer:
        // DATEPART with TZOFFSET already gives minutes.
        return QStringLiteral("SELECT DATEPART(TZOFFSET, SYSDATETIMEOFFSET())");
    // EXTRACT(TIMEZONE ...) gives seconds east of UTC, hence the division by 60.
    case Engine::Postgres:
        // The session's time zone, in which LOCALTIMESTAMP reads the server's clock.
        return QStringLiteral("SELECT CAST(EXTRACT(TIMEZONE FROM CURRENT_TIMESTAMP) / 60 AS "
                              "integer)");
    // SQLite falls through to the query after the switch: the local minus UTC Julian day number,
    // times 1440 minutes a day, rounded; e.g. 0.0625 days for UTC+01:30 gives 90.
    case Engine::Sqlite:
        break;
    }
    // A file's "server" clock is this computer's own.
    return QStringLiteral("SELECT CAST(ROUND((julianday('now', 'localtime') - julianday('now')) * "
                          "1440) AS integer)");
}

std::optional<int> serverUtcOffsetMinutes(Database& target, QString& why) {
    const auto value = target.queryValue(serverUtcOffsetSql(target.dialect()));
    if (!value) {
        why = target.lastError().description;
        return std::nullopt;
    }
    bool ok = false;
    // An answer that does not convert to an int is refused, with the answer quoted in why.
    const int minutes = value->toInt(&ok);
    if (!ok) {
        why = QStringLiteral("the server answered \"%1\"").arg(value->toString());
        return std::nullopt;
    }
    return minutes;
}

QString utcOffsetText(int minutes) {
    const int magnitude = std::abs(minutes);
    // Example: -210 gives magnitude 210, hours 3 and minutes 30, so "UTC-03:30"; each field pads
    // to two digits.
    return QStringLiteral("UTC%1%2:%3")
        .arg(QChar(minutes < 0 ? u'-' : u'+'))
        .arg(magnitude / 60, 2, 10, QChar(u'0'))
        .arg(magnitude % 60, 2, 10, QChar(u'0'));
}

QString systemSettingsSql() {
    return QStringLiteral("SELECT ynLogStartup, intSyncTol FROM xcftSystem");
}

QDateTime GetServerDate(Database& target, DiagnosticLogs& logs) {
    const QString procedure = QStringLiteral("GetServerDate");
    const auto value = target.queryValue(serverDateSql(target.dialect()));
    if (!value) {
        report(logs, procedure, target.lastError());
        // A failed query, or an answer that is no date-time, yields ZeroDateTime, which
        // isPlausibleServerDate rejects by its year 1899.
        return ZeroDateTime;
    }
    const QDateTime serverDate = dateTimeFromDb(*value);
    if (serverDate.isValid())
        return serverDate;
    report(logs, procedure, target,
           QStringLiteral("The server returned no date-time: ") + value->toString());
    return ZeroDateTime;
}

void GetSystemSettings(Database& target, DiagnosticLogs& logs, SystemSettings& system) {
    const QString procedure = QStringLiteral("GetSystemSettings");
    const auto rows = target.query(systemSettingsSql());
    if (!rows) {
        report(logs, procedure, target.lastError());
        return;
    }
    // Only the first row is read; an empty table is reported as a failure the program found
    // itself.
    if (rows->isEmpty()) {
        report(logs, procedure, target, QStringLiteral("xcftSystem has no row"));
        return;
    }
    const QSqlRecord& row = rows->first();

    const QVariant logStartup = row.value(QStringLiteral("ynLogStartup"));
    // A NULL ynLogStartup is reported and leaves LogStartupEvents unchanged.
    if (logStartup.isNull())
        report(logs, procedure, target, QStringLiteral("ynLogStartup is empty"));
    else
        system.LogStartupEvents = logStartup.toBool();

    bool ok = false;
    const qlonglong tolerance = row.value(QStringLiteral("intSyncTol")).toLongLong(&ok);
    // The tolerance must fit qint16, -32768 to 32767; e.g. 40000 is reported and SyncTolerance
    // keeps its earlier value.
    if (!ok || tolerance < std::numeric_limits<qint16>::min() ||
        tolerance > std::numeric_limits<qint16>::max())
        report(logs, procedure, target,
               QStringLiteral("intSyncTol is not a 16-bit number: ") +
                   row.value(QStringLiteral("intSyncTol")).toString());
    else
        system.SyncTolerance = qint16(tolerance);
}

bool isPlausibleServerDate(const QDateTime& server) {
    return server.isValid() && server.date().year() >= 2000 && server.date().year() <= 2050;
}

bool syncClock(Database& target, DiagnosticLogs& logs, SystemClockSetter& clockSetter,
               const Clock& clock, const StatusRowKey& row, QString* offsetRefusal) {
    const QString procedure = QStringLiteral("SyncLocalDT");
    // One reading for both the date and the time of day: two readings around midnight would set
    // the clock a whole day wrong.
    const QDateTime server = GetServerDate(target, logs);
    if (!isPlausibleServerDate(server))
        return false;
    QString why;
    const auto serverOffset = serverUtcOffsetMinutes(target, why);
    // The server's reading, taken as local time here, gives this computer's offset on that date,
    // so daylight saving at that moment counts; e.g. 7200 seconds give 120 minutes.
    const int localOffset = QDateTime(server.date(), server.time()).offsetFromUtc() / 60;
    if (!serverOffset || *serverOffset != localOffset) {
        const QString refusal =
            serverOffset ? QStringLiteral("The server's clock runs at %1 and this computer's at "
                                          "%2: the clock is not set from the server")
                               .arg(utcOffsetText(*serverOffset), utcOffsetText(localOffset))
                         : QStringLiteral("The server's offset from UTC could not be read, so "
                                          "the clock is not set from the server: ") +
                               why;
        report(logs, procedure, target, refusal);
        if (offsetRefusal)
            *offsetRefusal = refusal;
        return false;
    }
    QString refusal;
    if (!clockSetter.setLocalDateTime(server, refusal))
        logs.reportError(Form, procedure, 0, QStringLiteral("clock_settime"), QStringLiteral("0"),
                         refusal);
    // dtLocal takes clock.now() after the clock was set, or left as it was when refused; a failed
    // update is logged but does not change the result.
    if (!updateStatusRow(target, row, {QStringLiteral("dtLocal")}, {clock.now()}))
        report(logs, procedure, target.lastError());
    return true;
}

} // namespace tqc
