#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tqc {

// How a data file writes the day and month of a date that does not start with the year.
enum class DayMonthOrder { DayFirst, MonthFirst };

// The DateOrder setting: "DMY" or "MDY" (any case); nothing for any other text.
std::optional<DayMonthOrder> dayMonthOrderNamed(const QString& setting);

// A data file's date and time as a local date-time, to the second, read as the instruments'
// own databases read them. The date: ISO "yyyy-MM-dd" always; day, month and year in `order`,
// separated by '/', '.' or '-'; or the day and an English month name (whole or three letters,
// any case) either way round ("05-Mar-2024", "5 March 2024", "Mar 5, 2024"). A two-digit year
// lies in 1930 to 2029. Then optionally a blank (or "T") and "H:mm" or "H:mm:ss", with or
// without AM or PM, or an hour with AM or PM. Blanks around the text are ignored. Invalid when
// the text is none of these or names no real date and time.
QDateTime dataFileDateTime(const QString& text, DayMonthOrder order);

} // namespace tqc
