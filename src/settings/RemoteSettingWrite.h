#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tqc {

class IniDocument;

// Why a value sent from the central database (Write Value) may not go into the settings file
// that holds `file`; nothing when it may. The texts never quote the value, which may be a secret.
// Refused: a section or key that is no setting name; a key marked local-only in the key table;
// a value longer than the reader keeps, with a control character or with blanks around it (the
// file would read back otherwise); and for a key of the key table, a value that does not convert
// to its kind or that the start-up check would name (the relay would not start with it;
// `sourceTypes` as checkSettings takes them).
// A key the table does not know, in any section, is only held to the name and value rules.
std::optional<QString> remoteWriteRefusal(const IniDocument& file, const QString& section,
                                          const QString& key, const QString& value,
                                          const QStringList& sourceTypes);

} // namespace tqc
