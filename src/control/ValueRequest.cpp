/*
 * Splits and builds the three-part text of a value request. The third pair of brackets depends on
 * the kind: angle brackets for Read, round ones for Write. parseValueRequest moves one cursor
 * through takePart for each part in turn, and formatValueRequest rebuilds the text from the parts.
 */
#include "control/ValueRequest.h"

namespace tqc {

namespace {

struct Brackets {
    QChar open;
    QChar close;
};

Brackets thirdBrackets(ValueRequestKind kind) {
    return kind == ValueRequestKind::Read ? Brackets{u'<', u'>'} : Brackets{u'(', u')'};
}

// The text between `brackets` from `from` on; moves `from` past the closing bracket when both
// were found.
QString takePart(const QString& text, Brackets brackets, qsizetype& from) {
    const qsizetype open = text.indexOf(brackets.open, from);
    // Both brackets are searched for from the cursor, so "[s]{k}<d>" gives "s", "k" and "d", and
    // the cursor ends at 9.
    const qsizetype close = text.indexOf(brackets.close, from);
    if (open < 0 || close < 0 || close < open)
        return {};
    // Only a part that is found moves the cursor; otherwise the next part is searched for from the
    // same place.
    from = close + 1;
    return text.mid(open + 1, close - open - 1);
}

} // namespace

ValueRequest parseValueRequest(const QString& text, ValueRequestKind kind) {
    const QString request = text.trimmed();
    qsizetype from = 0;
    ValueRequest parts;
    parts.section = takePart(request, {u'[', u']'}, from);
    parts.key = takePart(request, {u'{', u'}'}, from);
    parts.third = takePart(request, thirdBrackets(kind), from);
    return parts;
}

std::optional<QString> formatValueRequest(const ValueRequest& request, ValueRequestKind kind) {
    const Brackets third = thirdBrackets(kind);
    // Opening brackets inside a part are allowed, because parsing stops only at the first closing
    // one.
    if (request.section.contains(u']') || request.key.contains(u'}') ||
        request.third.contains(third.close))
        return std::nullopt;
    return u'[' + request.section + u']' + u'{' + request.key + u'}' + third.open + request.third +
           third.close;
}

} // namespace tqc
