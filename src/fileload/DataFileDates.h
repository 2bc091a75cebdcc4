#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tqc {

// How a data file writes the day and month of a date that does not start with the year.
enum class DayMonthOrder { DayFirst, MonthFirst };

// The DateOrder setting: "DMY" or "MDY" (any case); nothing for any other text.
std::optional<DayMonthOrder> dayMonthOrderNamed(const QString& setting);

// A data file's date and time as a local date-time, to the second. Accepted: ISO
// "yyyy-MM-dd" always, or day, month and four-digit year in `order`, separated by '/', '.' or
// '-'; then optionally a blank (or "T" after an ISO date) and "H:mm" or "H:mm:ss". Blanks around
// the text are ignored. Invalid when the text is none of these or names no real date and time.
QDateTime dataFileDateTime(const QString& text, DayMonthOrder order);

} // namespace tqc
