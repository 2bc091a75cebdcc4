#include "db/DbDateTime.h"

#include <algorithm>
#include <iterator>

namespace tqc {

namespace {

const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The stored form "yyyy-MM-dd HH:mm:ss" read digit by digit: QDateTime::fromString with a
// format is slow, and a scan reads thousands of time stamps. Invalid for any other text.
QDateTime fromStoredForm(QStringView text) {
    if (text.size() != 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' ||
        text[13] != u':' || text[16] != u':')
        return {};
    const auto number = [text](qsizetype at, qsizetype digits) {
        int value = 0;
        for (qsizetype i = at; i < at + digits; ++i) {
            if (text[i] < u'0' || text[i] > u'9')
                return -1;
            value = value * 10 + (text[i].unicode() - u'0');
        }
        return value;
    };
    const int fields[] = {number(0, 4),  number(5, 2),  number(8, 2),
                          number(11, 2), number(14, 2), number(17, 2)};
    if (std::any_of(std::begin(fields), std::end(fields), [](int field) { return field < 0; }))
        return {};
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5]);
    return date.isValid() && time.isValid() ? QDateTime(date, time) : QDateTime();
}

} // namespace

QString dateTimeToDb(const QDateTime& value) {
    return value.isValid() ? value.toLocalTime().toString(DateTimeFormat) : QString();
}

QDateTime dateTimeFromDb(const QVariant& value) {
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dateTime = value.toDateTime();
        return QDateTime(dateTime.date(), dateTime.time());
    }
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    const QString text = value.toString().trimmed();
    if (const QDateTime stored = fromStoredForm(text); stored.isValid())
        return stored;
    QDateTime dateTime = QDateTime::fromString(text, DateTimeFormat);
    if (!dateTime.isValid())
        dateTime = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dateTime.isValid())
        return {};
    // Text with an offset ("+05:00", "Z") names a moment: read on this computer's wall clock.
    if (dateTime.timeSpec() != Qt::LocalTime)
        dateTime = dateTime.toLocalTime();
    return QDateTime(dateTime.date(), dateTime.time());
}

QVariant boundDateTime(const QDateTime& value, const QString& driver, Engine engine) {
    if (!value.isValid())
        return engine == Engine::SqlServer ? QVariant(QMetaType::fromType<QDateTime>())
                                           : QVariant(QMetaType::fromType<QString>());
    // ODBC sends the date-time fields without a zone, which no login language can misread; to
    // SQL Server with their milliseconds, so that a time another program set with the server's
    // clock is found again. The other drivers mishandle QDateTime (a "T" and milliseconds, or a
    // shift to UTC), so they get the stored text form.
    if (driver == QStringLiteral("QODBC")) {
        const QDateTime local = value.toLocalTime();
        const QTime time = local.time();
        return QDateTime(local.date(), engine == Engine::SqlServer
                                           ? time
                                           : QTime(time.hour(), time.minute(), time.second()));
    }
    return dateTimeToDb(value);
}

} // namespace tqc
