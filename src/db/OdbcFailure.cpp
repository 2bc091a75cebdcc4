/*
 * Turns a chain of ODBC diagnostic records into the ';'-joined numbers, the description, and the
 * verdict on whether the connection can still be used. odbcFailure and meaningfulNumber both skip
 * follow-up records, numbered 0 or 3621, to reach the record that says what went wrong.
 */
#include "db/OdbcFailure.h"

#include <algorithm>
#include <iterator>

namespace tqc {

namespace {

constexpr qint64 DeadlockVictim = 1205;
constexpr qint64 StatementTerminated = 3621; // reported after the failure that ended it
// FreeTDS: 20003 time-out, 20004 read failed, 20006 write failed, 20017 unexpected end of data,
// 20047 dead connection.
constexpr qint64 LostConnectionNumbers[] = {20003, 20004, 20006, 20017, 20047};

bool isFollowUp(qint64 number) {
    return number == 0 || number == StatementTerminated;
}

// Gives the index of the first record that is not a follow-up, or 0 when all are: natives [0,
// 1205, 3621] give index 1.
qsizetype meaningfulRecord(const QList<OdbcDiagnostic>& records) {
    const auto found = std::find_if(records.cbegin(), records.cend(),
                                    [](const auto& record) { return !isFollowUp(record.native); });
    return found == records.cend() ? 0 : qsizetype(found - records.cbegin());
}

} // namespace

bool isLostConnectionNumber(qint64 number) {
    return std::find(std::begin(LostConnectionNumbers), std::end(LostConnectionNumbers), number) !=
           std::end(LostConnectionNumbers);
}

// Text that does not parse is skipped: ["3621", "1222"] gives 1222, and ["0"] gives 0.
qint64 meaningfulNumber(const QStringList& numbers) {
    for (const QString& text : numbers) {
        bool isNumber = false;
        const qint64 number = text.toLongLong(&isNumber);
        if (isNumber && !isFollowUp(number))
            return number;
    }
    return 0;
}

OdbcFailure odbcFailure(const QList<OdbcDiagnostic>& records) {
    OdbcFailure failure;
    QStringList numbers;
    for (const OdbcDiagnostic& record : records) {
        numbers << QString::number(record.native);
        // One such record anywhere in the chain is enough: a deadlock victim, a FreeTDS lost-link
        // number, SQLSTATE 24000, or any 08 state.
        failure.spoilsConnection = failure.spoilsConnection || record.native == DeadlockVictim ||
                                   isLostConnectionNumber(record.native) ||
                                   record.state == QLatin1String("24000") ||
                                   record.state.startsWith(QLatin1String("08"));
    }
    failure.numbers = numbers.join(u';');
    if (!records.isEmpty()) {
        const OdbcDiagnostic& meaningful = records.at(meaningfulRecord(records));
        failure.description =
            QStringLiteral("%1 (SQLSTATE %2)").arg(meaningful.message.trimmed(), meaningful.state);
    }
    return failure;
}

} // namespace tqc
