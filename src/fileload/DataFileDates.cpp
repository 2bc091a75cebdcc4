#include "fileload/DataFileDates.h"

#include <QRegularExpression>

namespace tqc {

namespace {

// The time of day after a date: "H:mm", "H:mm:ss", either with AM or PM, or an hour with AM or
// PM alone.
const QString TimeTail =
    QStringLiteral(R"((?:(?: +|T)([0-9]{1,2})(?::([0-9]{2})(?::([0-9]{2}))?)? *([AP]M)?)?$)");

QRegularExpression pattern(const QString& date) {
    return QRegularExpression(QStringLiteral("^") + date + TimeTail,
                              QRegularExpression::CaseInsensitiveOption);
}

// English month names as instruments write them: whole, cut to three letters, or "Sept".
int monthNamed(const QString& word) {
    static const QStringList names{
        QStringLiteral("january"), QStringLiteral("february"), QStringLiteral("march"),
        QStringLiteral("april"),   QStringLiteral("may"),      QStringLiteral("june"),
        QStringLiteral("july"),    QStringLiteral("august"),   QStringLiteral("september"),
        QStringLiteral("october"), QStringLiteral("november"), QStringLiteral("december")};
    const QString lower = word.toLower();
    if (lower == QLatin1String("sept"))
        return 9;
    for (qsizetype m = 0; m < names.size(); ++m)
        if (lower == names.at(m) || lower == names.at(m).left(3))
            return int(m) + 1;
    return 0;
}

// A two-digit year falls in 1930 to 2029, the window the instruments' own databases use.
int fullYear(const QString& digits) {
    const int year = digits.toInt();
    if (digits.size() != 2)
        return year;
    return year < 30 ? 2000 + year : 1900 + year;
}

// The time of the captures from `first` on (hour, minutes, seconds, AM/PM); midnight when the
// text has none; invalid when it names no real time.
QTime timeOf(const QRegularExpressionMatch& match, int first) {
    const QString hourText = match.captured(first);
    if (hourText.isEmpty())
        return QTime(0, 0);
    const QString half = match.captured(first + 3).toUpper();
    // A bare hour is a time only with AM or PM.
    if (match.captured(first + 1).isEmpty() && half.isEmpty())
        return {};
    int hour = hourText.toInt();
    if (!half.isEmpty()) {
        if (hour < 1 || hour > 12)
            return {};
        hour = hour % 12 + (half == QLatin1String("PM") ? 12 : 0);
    }
    return QTime(hour, match.captured(first + 1).toInt(), match.captured(first + 2).toInt());
}

} // namespace

std::optional<DayMonthOrder> dayMonthOrderNamed(const QString& setting) {
    const QString order = setting.trimmed().toUpper();
    if (order == QLatin1String("DMY"))
        return DayMonthOrder::DayFirst;
    if (order == QLatin1String("MDY"))
        return DayMonthOrder::MonthFirst;
    return std::nullopt;
}

QDateTime dataFileDateTime(const QString& text, DayMonthOrder order) {
    static const QRegularExpression iso =
        pattern(QStringLiteral("([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})"));
    static const QRegularExpression numeric =
        pattern(QStringLiteral(R"(([0-9]{1,2})([/.-])([0-9]{1,2})\2([0-9]{4}|[0-9]{2}))"));
    static const QRegularExpression dayThenName =
        pattern(QStringLiteral(R"(([0-9]{1,2})([-/. ])([A-Z]{3,9})\2([0-9]{4}|[0-9]{2}))"));
    static const QRegularExpression nameThenDay =
        pattern(QStringLiteral(R"(([A-Z]{3,9})[ -]([0-9]{1,2}),?[ -]([0-9]{4}|[0-9]{2}))"));

    const QString trimmed = text.trimmed();
    QDate date;
    QTime time;
    if (const auto m = iso.match(trimmed); m.hasMatch()) {
        date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        time = timeOf(m, 4);
    } else if (const auto n = numeric.match(trimmed); n.hasMatch()) {
        const int first = n.captured(1).toInt();
        const int second = n.captured(3).toInt();
        const bool dayFirst = order == DayMonthOrder::DayFirst;
        date = QDate(fullYear(n.captured(4)), dayFirst ? second : first, dayFirst ? first : second);
        time = timeOf(n, 5);
    } else if (const auto d = dayThenName.match(trimmed); d.hasMatch()) {
        date = QDate(fullYear(d.captured(4)), monthNamed(d.captured(3)), d.captured(1).toInt());
        time = timeOf(d, 5);
    } else if (const auto a = nameThenDay.match(trimmed); a.hasMatch()) {
        date = QDate(fullYear(a.captured(3)), monthNamed(a.captured(1)), a.captured(2).toInt());
        time = timeOf(a, 4);
    } else {
        return {};
    }
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

} // namespace tqc
