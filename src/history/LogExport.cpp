/*
 * Writes any table model to a file as CSV or XML through a QSaveFile, so the target file is
 * replaced only at commit. Both formats take each cell's display text and mask secrets in it
 * first. CSV cells then go through inertCell and csvField. XML text goes through xmlWritable and
 * writeText.
 */
#include "history/LogExport.h"

#include "log/ControlEscape.h"
#include "settings/SecretMask.h"

#include <QSaveFile>
#include <QXmlStreamWriter>

#include <algorithm>

namespace tqc {

namespace {

QStringList headingsOf(const QAbstractItemModel& table) {
    QStringList headings;
    for (int column = 0; column < table.columnCount(); ++column)
        headings << table.headerData(column, Qt::Horizontal).toString();
    return headings;
}

QStringList rowOf(const QAbstractItemModel& table, int row, const QStringList& secrets) {
    QStringList values;
    for (int column = 0; column < table.columnCount(); ++column)
        values << maskSecrets(table.index(row, column).data().toString(), secrets);
    return values;
}

// Each line ends in CRLF and is written as UTF-8; headings get the same formula guard and quoting
// as data cells.
QByteArray csvLine(const QStringList& values) {
    QStringList fields;
    for (const QString& value : values)
        fields << csvField(inertCell(value));
    return (fields.join(u',') + QStringLiteral("\r\n")).toUtf8();
}

void writeCsv(QIODevice& file, const QAbstractItemModel& table, const QStringList& secrets) {
    file.write(csvLine(headingsOf(table)));
    for (int row = 0; row < table.rowCount(); ++row)
        file.write(csvLine(rowOf(table, row, secrets)));
}

// XML 1.0 has no way to carry most control characters, U+FFFE, U+FFFF or half a surrogate pair,
// not even as references: they travel as the visible escapes "\xHH" / "\uHHHH" instead of being
// dropped.
QString xmlWritable(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                          QChar::isLowSurrogate(text.at(i + 1).unicode());
        if (pair) {
            // A valid pair is copied whole and i steps past its low half, so a character outside
            // the BMP is kept rather than escaped as two halves.
            out += text.mid(i++, 2);
            continue;
        }
        const bool writable = c == u'\t' || c == u'\n' || c == u'\r' ||
                              (c >= 0x20 && !QChar::isSurrogate(c) && c != 0xFFFE && c != 0xFFFF);
        if (writable)
            out += QChar(c);
        else if (c < 0x20)
            out += escapeControls(QString(QChar(c)));
        else
            out += QStringLiteral("\\u") + QString::number(c, 16).toUpper();
    }
    return out;
}

// Parsers turn a raw carriage return into a line feed, so it travels as a character reference.
void writeText(QXmlStreamWriter& xml, const QString& text) {
    // xmlWritable keeps carriage returns, so they are split out here: "a\rb" is written as "a",
    // the reference &#13; and "b".
    const QStringList pieces = xmlWritable(text).split(u'\r');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            xml.writeEntityReference(QStringLiteral("#13"));
        xml.writeCharacters(pieces.at(i));
    }
}

// <Log title=".."><Row><Column name="Form">frmMain</Column>..</Row>..</Log>: headings such as
// "Duration (sec)" are no XML names, so they travel as attributes.
bool writeXml(QIODevice& file, const QAbstractItemModel& table, const QString& title,
              const QStringList& secrets) {
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Log"));
    xml.writeAttribute(QStringLiteral("title"), xmlWritable(title));
    const QStringList headings = headingsOf(table);
    for (int row = 0; row < table.rowCount(); ++row) {
        xml.writeStartElement(QStringLiteral("Row"));
        const QStringList values = rowOf(table, row, secrets);
        for (qsizetype column = 0; column < values.size(); ++column) {
            xml.writeStartElement(QStringLiteral("Column"));
            xml.writeAttribute(QStringLiteral("name"), xmlWritable(headings.at(column)));
            writeText(xml, values.at(column));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    // The writer's error flag also covers failed writes to the device, which then end in the XML
    // failure message.
    return !xml.hasError();
}

} // namespace

QString inertCell(const QString& value) {
    static const QString formulaStart = QStringLiteral("=+-@\t\r");
    if (value.isEmpty() || !formulaStart.contains(value.front()))
        return value;
    bool number = false;
    // A value that reads as a number stays: "-5" and "+1.5" are kept, while "=SUM(A1)" becomes
    // "'=SUM(A1)" and "-x" becomes "'-x".
    value.toDouble(&number);
    return number ? value : u'\'' + value;
}

QString csvField(const QString& value) {
    static const QString mustQuote = QStringLiteral(",\"\r\n");
    // A field with nothing to quote is returned as is; otherwise x"y becomes "x""y" and a,b
    // becomes "a,b".
    if (std::none_of(value.cbegin(), value.cend(), [](QChar c) { return mustQuote.contains(c); }))
        return value;
    QString quoted = value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString exportTable(const QAbstractItemModel& table, const QString& title, const QString& path,
                    ExportFormat format, const QStringList& secrets) {
    QSaveFile file(path);
    // A failed open returns QSaveFile's error text before anything is written, and the target file
    // is untouched.
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (format == ExportFormat::Csv) {
        writeCsv(file, table, secrets);
    } else if (!writeXml(file, table, title, secrets)) {
        // cancelWriting makes QSaveFile discard its temporary file, so a half-written XML file
        // never replaces the target.
        file.cancelWriting();
        return QStringLiteral("The XML file could not be written.");
    }
    // commit also fails after any failed CSV write, so a short file is reported rather than saved.
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace tqc
