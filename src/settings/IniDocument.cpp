#include "settings/IniDocument.h"

namespace tqc {

namespace {

const QByteArray Utf8Bom = "\xEF\xBB\xBF";

// The name of a section header line, or nothing for any other line. "[ Name ]" names "Name".
std::optional<QString> headerName(const QByteArray& line) {
    const QByteArray text = line.trimmed();
    if (!text.startsWith('['))
        return std::nullopt;
    const qsizetype close = text.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return QString::fromUtf8(text.mid(1, close - 1)).trimmed();
}

// Position of the '=' of a key line, or -1 for blank lines, comments and lines without a key.
qsizetype equalsSign(const QByteArray& line) {
    const QByteArray text = line.trimmed();
    if (text.isEmpty() || text.startsWith(';'))
        return -1;
    const qsizetype eq = line.indexOf('=');
    if (eq < 0 || line.left(eq).trimmed().isEmpty())
        return -1;
    return eq;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniDocument::IniDocument(const QByteArray& content) {
    QByteArray rest = content;
    if (rest.startsWith(Utf8Bom)) {
        m_bom = true;
        rest.remove(0, Utf8Bom.size());
    }
    qsizetype start = 0;
    while (start < rest.size()) {
        const qsizetype nl = rest.indexOf('\n', start);
        if (nl < 0) {
            m_lines.append({rest.mid(start), {}});
            break;
        }
        const bool crlf = nl > start && rest.at(nl - 1) == '\r';
        const qsizetype textEnd = crlf ? nl - 1 : nl;
        m_lines.append({rest.mid(start, textEnd - start), crlf ? "\r\n" : "\n"});
        start = nl + 1;
    }
    if (!m_lines.isEmpty() && !m_lines.first().eol.isEmpty())
        m_eol = m_lines.first().eol;
}

IniDocument::Location IniDocument::locate(const QString& section, const QString& key) const {
    Location where;
    for (int i = 0; i < m_lines.size(); ++i) {
        const QByteArray& text = m_lines.at(i).text;
        if (const std::optional<QString> name = headerName(text)) {
            if (where.sectionLine >= 0)
                break; // left the first section of that name
            if (sameName(*name, section)) {
                where.sectionLine = i;
                where.endOfKeys = i + 1;
            }
            continue;
        }
        if (where.sectionLine < 0)
            continue;
        const qsizetype eq = equalsSign(text);
        if (eq < 0)
            continue;
        where.endOfKeys = i + 1;
        if (where.keyLine < 0 && sameName(QString::fromUtf8(text.left(eq)).trimmed(), key))
            where.keyLine = i;
    }
    return where;
}

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const {
    const Location where = locate(section, key);
    if (where.keyLine < 0)
        return std::nullopt;
    const QByteArray& text = m_lines.at(where.keyLine).text;
    return QString::fromUtf8(text.mid(equalsSign(text) + 1)).trimmed();
}

void IniDocument::insertLine(int index, const QByteArray& text) {
    Line line{text, m_eol};
    if (index > 0 && m_lines[index - 1].eol.isEmpty()) {
        // The line before was the last one and had no line ending: it gets one, and the new
        // last line goes without, as the file did.
        m_lines[index - 1].eol = m_eol;
        line.eol.clear();
    }
    m_lines.insert(index, line);
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value) {
    const Location where = locate(section, key);
    if (where.keyLine >= 0) {
        // Keep the key as spelled in the file, and its indentation and blanks up to the value.
        QByteArray& text = m_lines[where.keyLine].text;
        qsizetype valueStart = equalsSign(text) + 1;
        while (valueStart < text.size() && (text[valueStart] == ' ' || text[valueStart] == '\t'))
            ++valueStart;
        text = text.left(valueStart) + value.toUtf8();
        return;
    }
    const QByteArray keyLine = key.trimmed().toUtf8() + '=' + value.toUtf8();
    if (where.sectionLine >= 0) {
        insertLine(where.endOfKeys, keyLine);
        return;
    }
    if (!m_lines.isEmpty() && !m_lines.last().text.trimmed().isEmpty())
        insertLine(m_lines.size(), {});
    insertLine(m_lines.size(), '[' + section.trimmed().toUtf8() + ']');
    insertLine(m_lines.size(), keyLine);
}

QByteArray IniDocument::toBytes() const {
    QByteArray out = m_bom ? Utf8Bom : QByteArray();
    for (const Line& line : m_lines)
        out += line.text + line.eol;
    return out;
}

} // namespace tqc
