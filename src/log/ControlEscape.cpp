/*
 * Rewrites texts so that no control, line-separator or paragraph-separator character is left raw;
 * a text that has none is returned unchanged, without building a copy.
 */
#include "log/ControlEscape.h"

#include <algorithm>

namespace tqc {

namespace {

bool mustEscape(QChar c) {
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

QString escaped(QChar c) {
    switch (c.unicode()) {
    case u'\n':
        return QStringLiteral("\\n");
    case u'\r':
        return QStringLiteral("\\r");
    case u'\t':
        return QStringLiteral("\\t");
    default:
        break;
    }
    const bool byte = c.unicode() <= 0xFF;
    return (byte ? QStringLiteral("\\x") : QStringLiteral("\\u")) +
           QString::number(c.unicode(), 16).toUpper().rightJustified(byte ? 2 : 4, u'0');
}

} // namespace

QString escapeControls(const QString& text) {
    if (std::none_of(text.cbegin(), text.cend(), mustEscape))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text)
        out += mustEscape(c) ? escaped(c) : QString(c);
    return out;
}

} // namespace tqc
