#include "fileload/DataFileDates.h"

#include <QRegularExpression>

namespace tqc {

std::optional<DayMonthOrder> dayMonthOrderNamed(const QString& setting) {
    const QString order = setting.trimmed().toUpper();
    if (order == QLatin1String("DMY"))
        return DayMonthOrder::DayFirst;
    if (order == QLatin1String("MDY"))
        return DayMonthOrder::MonthFirst;
    return std::nullopt;
}

QDateTime dataFileDateTime(const QString& text, DayMonthOrder order) {
    static const QRegularExpression iso(QStringLiteral(
        R"(^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})(?:[ T]([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?)?$)"));
    static const QRegularExpression local(QStringLiteral(
        R"(^([0-9]{1,2})([/.-])([0-9]{1,2})\2([0-9]{4})(?: +([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?)?$)"));
    const QString trimmed = text.trimmed();
    int year = 0;
    int month = 0;
    int day = 0;
    QStringList clock;
    if (const auto m = iso.match(trimmed); m.hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
        clock = {m.captured(4), m.captured(5), m.captured(6)};
    } else if (const auto localMatch = local.match(trimmed); localMatch.hasMatch()) {
        const int first = localMatch.captured(1).toInt();
        const int second = localMatch.captured(3).toInt();
        day = order == DayMonthOrder::DayFirst ? first : second;
        month = order == DayMonthOrder::DayFirst ? second : first;
        year = localMatch.captured(4).toInt();
        clock = {localMatch.captured(5), localMatch.captured(6), localMatch.captured(7)};
    } else {
        return {};
    }
    const QDate date(year, month, day);
    const QTime time(clock[0].toInt(), clock[1].toInt(), clock[2].toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

} // namespace tqc
