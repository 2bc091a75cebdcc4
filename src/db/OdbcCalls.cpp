/*
 * Binds values directly onto the ODBC statement under a query that Qt's ODBC driver has prepared,
 * lets Qt run it, and reads diagnostic records back from statement or connection handles.
 * execOdbcPrepared clears earlier parameters, binds each value into its own BoundValue slot, calls
 * QSqlQuery::exec, reads the diagnostics on failure, and clears the parameters again before the
 * slots are freed. Handles are taken from QSqlResult::handle and QSqlDriver::handle only when
 * these hold a void*.
 */
#include "db/OdbcCalls.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tqc {

namespace {

// Text is copied between SQLWCHAR buffers and char16_t, which is only valid when the two have the
// same size.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide text is UTF-16");

// Text up to this many characters is declared with this one length, longer text as a long
// text: one declaration for every short text, so the server plans the statement once rather
// than once per combination of lengths.
constexpr qsizetype ShortTextChars = 4000;
// Binary values up to this many bytes are all declared varbinary of this one size; longer ones are
// declared as long binary of their own length.
constexpr qsizetype ShortBinaryBytes = 8000;
// A date-time declared as SQL Server's datetime: 23 characters, 3 decimals of a second.
constexpr SQLULEN DateTimeChars = 23;
constexpr SQLSMALLINT DateTimeDecimals = 3;

// One value's storage while the statement runs: fixed-size values in `fixed`, the rest in
// `bytes`; the driver reads them only during the execution.
struct BoundValue {
    // Sized for the largest fixed value bound here, a TIMESTAMP_STRUCT, and aligned to 8 so that a
    // SQLBIGINT or SQLDOUBLE copied in can be read in place.
    alignas(8) unsigned char fixed[sizeof(TIMESTAMP_STRUCT)] = {};
    QByteArray bytes;
    SQLLEN indicator = 0;
};

template <typename T> void store(BoundValue& slot, const T& value) {
    static_assert(sizeof(T) <= sizeof(slot.fixed));
    std::memcpy(slot.fixed, &value, sizeof(T));
}

// The QVariant's type picks the C and SQL types: bool as bit, small integers as 32-bit, unsigned
// int and wider as 64-bit, floats as double, dates and date-times as structs, byte arrays as
// binary, and anything else as UTF-16 text.
SQLRETURN bindValue(SQLHSTMT statement, SQLUSMALLINT position, const QVariant& value,
                    BoundValue& slot) {
    const bool isNull = value.isNull();
    // A null sends SQL_NULL_DATA whatever its type; for byte arrays and text, the length set below
    // replaces it only for a non-null value, so a null still goes with its declared type.
    slot.indicator = isNull ? SQL_NULL_DATA : 0;
    const auto bindFixed = [&](SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size,
                               SQLSMALLINT decimals) {
        return SQLBindParameter(statement, position, SQL_PARAM_INPUT, cType, sqlType, size,
                                decimals, slot.fixed, 0, &slot.indicator);
    };
    switch (value.typeId()) {
    case QMetaType::Bool:
        store(slot, SQLCHAR(value.toBool() ? 1 : 0));
        return bindFixed(SQL_C_BIT, SQL_BIT, 1, 0);
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        store(slot, SQLINTEGER(value.toInt()));
        return bindFixed(SQL_C_SLONG, SQL_INTEGER, 10, 0);
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        store(slot, SQLBIGINT(value.toLongLong()));
        return bindFixed(SQL_C_SBIGINT, SQL_BIGINT, 19, 0);
    case QMetaType::Double:
    case QMetaType::Float:
        store(slot, SQLDOUBLE(value.toDouble()));
        return bindFixed(SQL_C_DOUBLE, SQL_DOUBLE, 15, 0);
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        store(slot, DATE_STRUCT{SQLSMALLINT(date.year()), SQLUSMALLINT(date.month()),
                                SQLUSMALLINT(date.day())});
        return bindFixed(SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0);
    }
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        const QDate date = dateTime.date();
        const QTime time = dateTime.time();
        // The fraction field counts nanoseconds, so 250 ms becomes 250000000; the 3 declared
        // decimals keep the milliseconds.
        store(slot, TIMESTAMP_STRUCT{SQLSMALLINT(date.year()), SQLUSMALLINT(date.month()),
                                     SQLUSMALLINT(date.day()), SQLUSMALLINT(time.hour()),
                                     SQLUSMALLINT(time.minute()), SQLUSMALLINT(time.second()),
                                     SQLUINTEGER(time.msec()) * 1000000});
        return bindFixed(SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, DateTimeChars, DateTimeDecimals);
    }
    case QMetaType::QByteArray: {
        slot.bytes = value.toByteArray();
        const qsizetype size = slot.bytes.size();
        if (!isNull)
            slot.indicator = SQLLEN(size);
        // A 100-byte value is declared varbinary(8000), while a 10000-byte one is declared long
        // varbinary(10000).
        return SQLBindParameter(statement, position, SQL_PARAM_INPUT, SQL_C_BINARY,
                                size > ShortBinaryBytes ? SQL_LONGVARBINARY : SQL_VARBINARY,
                                SQLULEN(std::max(size, ShortBinaryBytes)), 0, slot.bytes.data(),
                                SQLLEN(size), &slot.indicator);
    }
    default:
        break;
    }
    // Text, and whatever else reads as text.
    const QString text = value.toString();
    // The indicator counts bytes but the column size counts UTF-16 code units, so 300 units give a
    // length of 600; any text over 4000 units is declared long with its own size.
    slot.bytes = QByteArray(reinterpret_cast<const char*>(text.utf16()),
                            text.size() * qsizetype(sizeof(char16_t)));
    if (!isNull)
        slot.indicator = SQLLEN(slot.bytes.size());
    const bool isLong = text.size() > ShortTextChars;
    return SQLBindParameter(statement, position, SQL_PARAM_INPUT, SQL_C_WCHAR,
                            isLong ? SQL_WLONGVARCHAR : SQL_WVARCHAR,
                            SQLULEN(isLong ? text.size() : ShortTextChars), 0, slot.bytes.data(),
                            SQLLEN(slot.bytes.size()), &slot.indicator);
}

SQLHANDLE odbcHandle(const QVariant& handle) {
    // A handle that is not a void*, as from a driver other than ODBC, gives null, which every
    // caller treats as no handle.
    return handle.metaType() == QMetaType::fromType<void*>() ? handle.value<void*>() : nullptr;
}

SQLHSTMT statementHandle(const QSqlQuery& query) {
    return query.result() ? odbcHandle(query.result()->handle()) : nullptr;
}

// Reads records 1, 2, … until SQLGetDiagRecW stops succeeding, each into a buffer of the largest
// message length.
QList<OdbcDiagnostic> diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    QList<OdbcDiagnostic> records;
    if (!handle)
        return records;
    for (SQLSMALLINT number = 1;; ++number) {
        SQLWCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
        SQLINTEGER native = 0;
        std::vector<SQLWCHAR> message(SQL_MAX_MESSAGE_LENGTH + 1);
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRecW(type, handle, number, state, &native, message.data(),
                                           SQLSMALLINT(message.size()), &length);
        if (!SQL_SUCCEEDED(r))
            break;
        // The length reported can exceed what fitted when the message was cut, so the copy is
        // capped at the buffer less its terminator.
        const qsizetype kept = std::min<qsizetype>(length, qsizetype(message.size()) - 1);
        records.append(
            {QString::fromUtf16(reinterpret_cast<const char16_t*>(state)), qint64(native),
             QString::fromUtf16(reinterpret_cast<const char16_t*>(message.data()), kept)});
    }
    return records;
}

} // namespace

QList<OdbcDiagnostic> odbcDiagnostics(const QSqlQuery& query) {
    return diagnostics(SQL_HANDLE_STMT, statementHandle(query));
}

QList<OdbcDiagnostic> odbcDiagnostics(const QSqlDatabase& connection) {
    return diagnostics(SQL_HANDLE_DBC,
                       connection.driver() ? odbcHandle(connection.driver()->handle()) : nullptr);
}

bool execOdbcPrepared(QSqlQuery& query, const QVariantList& values,
                      QList<OdbcDiagnostic>& failure) {
    const SQLHSTMT statement = statementHandle(query);
    // A query with no ODBC statement handle is reported as one general-error record, and nothing
    // is bound.
    if (!statement) {
        failure = {{QStringLiteral("HY000"), 0, QStringLiteral("No ODBC statement to run")}};
        return false;
    }
    // Clears bindings left over from an earlier call on this statement, so only the positions
    // bound here are sent.
    SQLFreeStmt(statement, SQL_RESET_PARAMS);
    // Sized once and never grown, so each slot stays at the address given to the driver until the
    // statement has run.
    std::vector<BoundValue> bound(std::size_t(values.size()));
    bool ran = true;
    for (qsizetype i = 0; ran && i < values.size(); ++i)
        ran = SQL_SUCCEEDED(
            bindValue(statement, SQLUSMALLINT(i + 1), values.at(i), bound[std::size_t(i)]));
    // Qt's driver binds nothing of its own when given no values and runs the statement with
    // the bindings made here.
    ran = ran && query.exec();
    // The records are read before the next ODBC call on this handle, SQLFreeStmt, clears them.
    if (!ran)
        failure = diagnostics(SQL_HANDLE_STMT, statement);
    // The buffers go with this call: no later execution may read them.
    SQLFreeStmt(statement, SQL_RESET_PARAMS);
    return ran;
}

} // namespace tqc
