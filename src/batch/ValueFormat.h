#pragma once

#include <QString>

#include <string>

namespace tqc {

// A number rounded by an item's value format: the text handed to the database for its numeric
// column, and the number that text stands for.
struct FormattedValue {
    double number = 0;
    QString text;
};

// The value format of an inspection item (xlutInspItem.strFormat): digit placeholders 0 (always
// shown) and # (shown only when significant) around a decimal point, e.g. "0.00", "0.000",
// "0.0#", "0". An empty pattern means "0.00".
//
// Rounding is half away from zero on the number's decimal value: the double is first taken to
// 15 significant digits, the precision a double holds reliably, so binary representation noise
// (2.675 is stored as 2.67499999...) does not decide a halfway case.
//
// Only the placeholders after the point matter: the integer part is always written in full with
// at least one digit, a minus sign only for a non-zero result, and no point when no decimal
// digit is shown. Other pattern characters are ignored, so the text is always a plain decimal
// number that every engine reads.
class ValueFormat {
public:
    explicit ValueFormat(const QString& pattern = {});

    QString pattern() const { return m_pattern; }
    int decimals() const { return m_decimals; }

    FormattedValue format(double value) const;
    // format(value).number without making the text.
    double round(double value) const;

private:
    std::string roundedText(double value) const; // of a finite value

    QString m_pattern;
    int m_decimals = 0;    // placeholders after the point
    int m_minDecimals = 0; // decimals always shown: up to the last 0 after the point
};

} // namespace tqc
