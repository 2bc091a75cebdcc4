#pragma once

#include <QString>

namespace tqc {

// `text` with every control character (C0, DEL, C1) and line or paragraph separator written as
// a visible escape: "\n", "\r", "\t", else "\xHH" (or "\uHHHH" above 0xFF). Texts from outside
// (file names, server messages, rows of the central database) pass through this before they are
// shown or logged, so a line break inside them can never start a made-up line of its own.
QString escapeControls(const QString& text);

} // namespace tqc
