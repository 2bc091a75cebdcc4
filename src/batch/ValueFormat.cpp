#include "batch/ValueFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace tqc {

namespace {

constexpr int SignificantDigits = 15;

bool isPlaceholder(QChar c) {
    return c == u'0' || c == u'#';
}

// The decimal digits of |value| to SignificantDigits places and the count of digits before the
// point (zero or negative for values below 1, e.g. 0.004 -> "400...", -2).
struct DecimalDigits {
    std::string digits;
    int integerDigits = 0;
};

DecimalDigits decimalDigits(double value) {
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific, SignificantDigits - 1);
    // buffer holds "d.dddddddddddddde+XX"
    const std::string text(buffer, result.ptr);
    const std::size_t exponentMark = text.find('e');
    int exponent = 0;
    std::from_chars(text.data() + exponentMark + (text[exponentMark + 1] == '+' ? 2 : 1),
                    text.data() + text.size(), exponent);
    return {text.substr(0, 1) + text.substr(2, exponentMark - 2), exponent + 1};
}

// Adds one unit in the last place of a digit string; returns false when the carry runs out of
// the front ("999" -> "000").
bool incrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return true;
        }
        *it = '0';
    }
    return false;
}

// The text is a plain decimal number; from_chars reads it correctly rounded, as the engines do.
double numberOf(const std::string& text) {
    double number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

} // namespace

ValueFormat::ValueFormat(const QString& pattern)
    : m_pattern(pattern.isEmpty() ? QStringLiteral("0.00") : pattern) {
    const qsizetype point = m_pattern.indexOf(u'.');
    if (point < 0)
        return;
    for (qsizetype i = point + 1; i < m_pattern.size(); ++i) {
        if (!isPlaceholder(m_pattern[i]))
            continue;
        ++m_decimals;
        if (m_pattern[i] == u'0')
            m_minDecimals = m_decimals;
    }
}

FormattedValue ValueFormat::format(double value) const {
    if (!std::isfinite(value))
        return {value, QString::number(value)};
    const std::string text = roundedText(value);
    return {numberOf(text), QString::fromLatin1(text.data(), qsizetype(text.size()))};
}

double ValueFormat::round(double value) const {
    return std::isfinite(value) ? numberOf(roundedText(value)) : value;
}

std::string ValueFormat::roundedText(double value) const {
    auto [digits, integerDigits] = decimalDigits(value);
    if (integerDigits + m_decimals < 0) { // below a tenth of the last decimal: rounds to zero
        digits.assign(1, '0');
        integerDigits = 1;
    }
    if (integerDigits < 1) {
        digits.insert(0, std::size_t(1 - integerDigits), '0');
        integerDigits = 1;
    }

    const std::size_t kept = std::size_t(integerDigits + m_decimals);
    if (digits.size() > kept) {
        const bool roundUp = digits[kept] >= '5';
        digits.resize(kept);
        if (roundUp && !incrementDigits(digits)) {
            digits.insert(0, 1, '1');
            ++integerDigits;
        }
    }
    digits.resize(std::size_t(integerDigits + m_decimals), '0');

    std::string integerPart = digits.substr(0, std::size_t(integerDigits));
    integerPart.erase(0, std::min(integerPart.find_first_not_of('0'), integerPart.size() - 1));
    std::string fraction = digits.substr(std::size_t(integerDigits));
    while (fraction.size() > std::size_t(m_minDecimals) && fraction.back() == '0')
        fraction.pop_back();

    const bool negative = value < 0 && digits.find_first_not_of('0') != std::string::npos;
    std::string text = negative ? "-" : "";
    text += integerPart;
    if (!fraction.empty())
        text += '.' + fraction;

    return text;
}

} // namespace tqc
