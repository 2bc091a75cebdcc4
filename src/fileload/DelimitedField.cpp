/*
 * Splits one line on its delimiter once and hands out fields by number; delimitedField is the
 * one-call form.
 */
#include "fileload/DelimitedField.h"

namespace tqc {

DelimitedLine::DelimitedLine(const QString& line, const QString& delimiter)
    : m_fields(line.split(delimiter)) {}

QString DelimitedLine::field(qint64 n) const {
    // With ",", the line "a,,b" gives a, an empty field and b; field(0) and field(4) are empty.
    return n >= 1 && n <= m_fields.size() ? m_fields.at(n - 1) : QString();
}

QString delimitedField(qint16 fieldNumber, const QString& delimitedString,
                       const QString& delimiter) {
    if (delimitedString.isEmpty() || delimiter.isEmpty())
        return {};
    return DelimitedLine(delimitedString, delimiter).field(fieldNumber);
}

} // namespace tqc
