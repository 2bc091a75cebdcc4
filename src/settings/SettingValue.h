#pragma once

#include <QString>

namespace tqc {

// Why a settings text did not convert. The numbers are the runtime error numbers the message log
// has always shown for these faults.
enum class ConversionFault { None = 0, Overflow = 6, TypeMismatch = 13 };

QString describe(ConversionFault fault);

// A boolean setting: any non-zero number or the word "True" is true, "0" or "False" is false
// (words in any case). `out` changes only when the text converts.
[[nodiscard]] ConversionFault settingToBool(const QString& text, bool& out);

// A 16-bit signed integer setting; a fraction rounds half to even (2.5 gives 2, 3.5 gives 4), as
// settings files have always been read. `out` changes only when the text converts and fits.
[[nodiscard]] ConversionFault settingToInt16(const QString& text, qint16& out);

} // namespace tqc
