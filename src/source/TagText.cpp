/*
 * Returns the first reason a tag's text can't be written, NUL checked before length, or an empty
 * string when there is none.
 */
#include "source/TagText.h"

namespace tqc {

namespace {

constexpr qsizetype ServerTagColumnSize = 50;

} // namespace

QString tagTextFault(Engine target, const QString& column, const QString& text) {
    if (text.contains(QChar(u'\0')))
        return QStringLiteral("the text for %1 contains a NUL character").arg(column);
    // text.size() counts UTF-16 code units, so 51 units fails on any engine but Sqlite.
    if (target != Engine::Sqlite && text.size() > ServerTagColumnSize)
        return QStringLiteral("the text for %1 has %2 characters, the column holds %3")
            .arg(column)
            .arg(text.size())
            .arg(ServerTagColumnSize);
    return {};
}

} // namespace tqc
