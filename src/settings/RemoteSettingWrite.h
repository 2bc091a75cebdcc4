#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tqc {

class IniDocument;

// Why a value sent from the central database (Write Value) may not go into the settings file
// that holds `file`; nothing when it may. The texts never quote the value, which may be a secret.
// Only keys the key table marks writable are written (an allow-list): refused are a section or
// key that is no setting name (blanks around it included); a value longer than the reader keeps,
// with a control character, with blanks around it or that is no valid text (the file would read
// back otherwise); a key the table does not know, in any section; a key the table keeps local,
// with its reason; and a value that does not convert to the key's kind or that the start-up check
// would name (the relay would not start with it; `sourceTypes` as checkSettings takes them).
std::optional<QString> remoteWriteRefusal(const IniDocument& file, const QString& section,
                                          const QString& key, const QString& value,
                                          const QStringList& sourceTypes);

} // namespace tqc
