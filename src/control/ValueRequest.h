#pragma once

#include <QString>

#include <optional>

namespace tqc {

// The request an administrator leaves in strRecent with "Read Value" or "Write Value":
// "[section]{key}<default>" to read, "[section]{key}(value)" to write.
struct ValueRequest {
    QString section;
    QString key;
    QString third; // the default (read) or the value (write)
};

enum class ValueRequestKind { Read, Write };

// Takes the three parts out of `text` (trimmed). Each part is the text between the first opening
// and the first closing bracket after the previous part; a part whose brackets are missing stays
// empty and the next part is looked for from where that part was looked for.
ValueRequest parseValueRequest(const QString& text, ValueRequestKind kind);

// The request text for the parts; nothing when a part holds one of its own closing brackets
// (which would cut it short).
std::optional<QString> formatValueRequest(const ValueRequest& request, ValueRequestKind kind);

} // namespace tqc
