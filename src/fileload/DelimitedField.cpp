#include "fileload/DelimitedField.h"

namespace tqc {

DelimitedLine::DelimitedLine(const QString& line, const QString& delimiter)
    : m_fields(line.split(delimiter)) {}

QString DelimitedLine::field(qint64 n) const {
    return n >= 1 && n <= m_fields.size() ? m_fields.at(n - 1) : QString();
}

QString GetDelimitedField(qint16 FieldNum, const QString& DelimitedString,
                          const QString& Delimiter) {
    if (DelimitedString.isEmpty() || Delimiter.isEmpty())
        return {};
    return DelimitedLine(DelimitedString, Delimiter).field(FieldNum);
}

} // namespace tqc
