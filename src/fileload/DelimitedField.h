#pragma once

#include <QString>
#include <QStringList>

namespace tqc {

// The fields of one data-file line: every delimiter separates two fields (no quoting, no
// escaping), blanks belong to their field, and fields count from 1.
class DelimitedLine {
public:
    DelimitedLine(const QString& line, const QString& delimiter);

    // Field number `n`; the empty string for 0, a negative number or a field beyond the last.
    QString field(qint64 n) const;
    qsizetype fieldCount() const { return m_fields.size(); }

private:
    QStringList m_fields;
};

// Field fieldNumber of delimitedString; the empty string when fieldNumber is 0, either text is
// empty or the string has fewer fields.
QString delimitedField(qint16 fieldNumber, const QString& delimitedString,
                       const QString& delimiter);

} // namespace tqc
