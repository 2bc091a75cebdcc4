/*
 * Converts settings text into booleans and 16-bit integers, and names the faults for the message
 * log. Each converter returns a ConversionFault and writes its output only on success, so a failed
 * read keeps the member's earlier value. Both converters share toNumber, so they accept the same
 * numeric forms.
 */
#include "settings/SettingValue.h"

#include <cmath>
#include <limits>
#include <optional>

namespace tqc {

namespace {

std::optional<double> toNumber(const QString& text) {
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace

QString describe(ConversionFault fault) {
    switch (fault) {
    case ConversionFault::None:
        return {};
    case ConversionFault::Overflow:
        return QStringLiteral("Overflow");
    case ConversionFault::TypeMismatch:
        return QStringLiteral("Type mismatch");
    }
    // Reached only for a value outside the enum's named cases.
    return {};
}

ConversionFault settingToBool(const QString& text, bool& out) {
    const QString word = text.trimmed();
    // The words are tested before numbers, so "TRUE" converts even though it is not numeric.
    if (word.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        out = true;
        return ConversionFault::None;
    }
    if (word.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        out = false;
        return ConversionFault::None;
    }
    const std::optional<double> number = toNumber(word);
    if (!number)
        return ConversionFault::TypeMismatch;
    // Any parsed number counts as true unless it is zero, so "-1", "1" and "0.5" all give true.
    out = *number != 0.0;
    return ConversionFault::None;
}

ConversionFault settingToInt16(const QString& text, qint16& out) {
    const std::optional<double> number = toNumber(text);
    if (!number)
        return ConversionFault::TypeMismatch;
    const double rounded = std::nearbyint(*number); // default rounding mode: half to even
    // The range test runs on the rounded value. 32767.4 rounds to 32767 and fits, while 32767.5
    // rounds to 32768 and gives Overflow, leaving out unchanged.
    if (rounded < std::numeric_limits<qint16>::min() ||
        rounded > std::numeric_limits<qint16>::max())
        return ConversionFault::Overflow;
    out = static_cast<qint16>(rounded);
    return ConversionFault::None;
}

} // namespace tqc
