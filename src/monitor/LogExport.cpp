/*
 * Exports a table model's headings and display texts to CSV or XML through a save file, so the
 * target is replaced only on a successful commit. Both writers read the model through the same row
 * helpers, which mask secrets in each cell first; CSV fields are quoted as csvField decides, and
 * XML carries carriage returns as character references.
 */
#include "monitor/LogExport.h"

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

// Reads each cell's display text and masks the secrets before any writer sees it.
QStringList rowOf(const QAbstractItemModel& table, int row, const QStringList& secrets) {
    QStringList values;
    for (int column = 0; column < table.columnCount(); ++column)
        values << maskSecrets(table.index(row, column).data().toString(), secrets);
    return values;
}

QByteArray csvLine(const QStringList& values) {
    QStringList fields;
    for (const QString& value : values)
        fields << csvField(value);
    // Every record, the heading line included, ends in CR LF and is encoded as UTF-8.
    return (fields.join(u',') + QStringLiteral("\r\n")).toUtf8();
}

void writeCsv(QIODevice& file, const QAbstractItemModel& table, const QStringList& secrets) {
    file.write(csvLine(headingsOf(table)));
    for (int row = 0; row < table.rowCount(); ++row)
        file.write(csvLine(rowOf(table, row, secrets)));
}

// Parsers turn a raw carriage return into a line feed, so it travels as a character reference.
void writeText(QXmlStreamWriter& xml, const QString& text) {
    // Splitting at CR gives one more piece than there are carriage returns, with a reference
    // between pieces: "a\r\nb" is written as "a", &#13;, then "\nb".
    const QStringList pieces = text.split(u'\r');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            xml.writeEntityReference(QStringLiteral("#13"));
        xml.writeCharacters(pieces.at(i));
    }
}

// <Log title=".."><Row><Column name="Form">frmMain</Column>..</Row>..</Log>: headings such as
// "Duration (sec)" are no XML names, so they travel as attributes.
void writeXml(QIODevice& file, const QAbstractItemModel& table, const QString& title,
              const QStringList& secrets) {
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Log"));
    xml.writeAttribute(QStringLiteral("title"), title);
    const QStringList headings = headingsOf(table);
    for (int row = 0; row < table.rowCount(); ++row) {
        xml.writeStartElement(QStringLiteral("Row"));
        const QStringList values = rowOf(table, row, secrets);
        for (qsizetype column = 0; column < values.size(); ++column) {
            xml.writeStartElement(QStringLiteral("Column"));
            // Headings are read once; the values hold one entry per column, so the same index
            // names each cell.
            xml.writeAttribute(QStringLiteral("name"), headings.at(column));
            writeText(xml, values.at(column));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndDocument();
}

} // namespace

QString csvField(const QString& value) {
    static const QString mustQuote = QStringLiteral(",\"\r\n");
    if (std::none_of(value.cbegin(), value.cend(), [](QChar c) { return mustQuote.contains(c); }))
        return value;
    QString quoted = value;
    // For say "5" wide the field becomes "say ""5"" wide", quotes included.
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString ExportTable(const QAbstractItemModel& table, const QString& title, const QString& path,
                    ExportFormat format, const QStringList& secrets) {
    QSaveFile file(path);
    // Opening failed, so nothing was written and any existing file stays as it was.
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (format == ExportFormat::Csv)
        writeCsv(file, table, secrets);
    else
        writeXml(file, table, title, secrets);
    // A failed write during the export shows up here: commit then fails and the existing file is
    // not replaced.
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace tqc
