#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tqc {

// One sectioned settings file held as its original lines, so that a change touches one line and
// leaves every other byte (comments, blank lines, line endings, text in other encodings) as it
// was. Section and key names compare case-insensitively; only the first section of a name counts
// and within it the first key of a name, as with the platform's profile files.
class IniDocument {
public:
    explicit IniDocument(const QByteArray& content = {});

    // The trimmed value of the key; nothing when the section or the key is missing.
    std::optional<QString> value(const QString& section, const QString& key) const;

    // Replaces the value of the key, or adds the key at the end of its section, or adds the
    // section at the end of the file. New lines take the file's line-ending style.
    void setValue(const QString& section, const QString& key, const QString& value);

    QByteArray toBytes() const;

private:
    struct Line {
        QByteArray text; // without its line ending
        QByteArray eol;  // "\r\n", "\n", or empty for a last line without one
    };
    struct Location {
        int sectionLine = -1;
        int keyLine = -1;
        int endOfKeys = -1; // the line after the section's last key (or its header)
    };

    Location locate(const QString& section, const QString& key) const;
    void insertLine(int index, const QByteArray& text);

    bool m_bom = false;
    QByteArray m_eol = "\n";
    QList<Line> m_lines;
};

} // namespace tqc
