/*
 * Tests the log-table export, in which exportTable writes a LogTableModel built from
 * DiagnosticLogs as CSV or XML. Each test reads the written file back with the small RFC 4180 and
 * XML readers here and compares it with the model's own cells. The expected cells come from
 * tableOf, which masks Secret with four asterisks, so one round trip checks both that every column
 * is present and that the redaction list passed to exportTable was applied. Other cases check
 * csvField quoting, inertCell's neutralising of formula-like text, that a failed export leaves
 * existing files untouched, and that characters XML 1.0 cannot carry show up as visible escapes.
 */
#include "ManualClock.h"
#include "history/LogExport.h"
#include "history/LogTableModel.h"
#include "log/DiagnosticLogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace tqc;

namespace {

// Planted in a message description by fillLogs and handed to exportTable as text to redact; no
// written file may contain it.
const QString Secret = QStringLiteral("lanterns47");

// Reads RFC 4180 text: quoted fields may hold commas, doubled quotes and line breaks.
QList<QStringList> readCsv(const QString& text) {
    QList<QStringList> rows;
    QStringList row;
    QString field;
    // True between an opening quote and its closing quote; commas and line breaks seen while it is
    // true belong to the field.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote, and the second is skipped, so
            // "say ""hi""" reads back as say "hi".
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << std::exchange(field, {});
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            row << std::exchange(field, {});
            rows << std::exchange(row, {});
            ++i;
        } else {
            field += c;
        }
    }
    // A row is returned only once its CR LF is seen, so text after the last CR LF is not returned
    // and every exported row must end with CR LF to match.
    return rows;
}

// Each <Row> as its <Column> texts, keyed by the column's name.
QList<QMap<QString, QString>> readXml(const QString& text) {
    QList<QMap<QString, QString>> rows;
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        xml.readNext();
        // Each Row start element opens a new map, and the Column elements that follow fill it.
        if (xml.isStartElement() && xml.name() == u"Row")
            rows.append(QMap<QString, QString>());
        else if (xml.isStartElement() && xml.name() == u"Column") {
            // The Column's name attribute becomes the key, so a Column whose name repeats within a
            // row overwrites the earlier one and shrinks the map.
            const QString name = xml.attributes().value(QStringLiteral("name")).toString();
            rows.last().insert(name, xml.readElementText());
        }
    }
    // A parse error only warns; the rows read so far are still returned, and the caller's size
    // checks then fail.
    if (xml.hasError())
        qWarning() << xml.errorString();
    return rows;
}

// Builds the expected grid from the model's display text; the heading row is wanted only for CSV,
// because XML names each Column by its heading instead.
QList<QStringList> tableOf(const LogTableModel& table, bool withHeadings) {
    QList<QStringList> rows;
    if (withHeadings) {
        QStringList headings;
        for (int c = 0; c < table.columnCount(); ++c)
            headings << table.headerData(c, Qt::Horizontal).toString();
        rows << headings;
    }
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList values;
        for (int c = 0; c < table.columnCount(); ++c)
            values << table.index(r, c).data().toString().replace(Secret, QStringLiteral("****"));
        rows << values;
    }
    return rows;
}

QString readAll(const QString& path) {
    QFile file(path);
    // If the file cannot be opened, this returns a null string, which matches no expected content.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Leaves the performance log with two rows (one timed call, one step time) and the message log
// with two rows, the first holding a comma, quotes, CR LF, markup characters and the secret.
void fillLogs(DiagnosticLogs& logs) {
    const QDateTime at(QDate(2026, 3, 4), QTime(10, 0, 59));
    logs.logPerformance("frmMain", "UpdateDisplay", at, at.addSecs(2));
    logs.logStepTime(" Travenor QC", "Process Batch - 001");
    logs.logMessage(at, "frmMain", "OpenSource", 12, "QPSQL", "-5",
                    "comma, \"quote\"\r\nsecond line <tag> & PWD=" + Secret);
    logs.logMessage(at, "basMod1", "GetSettings", 0, "", "0", "plain");
}

} // namespace

// QtTest runs each private slot as a test, and each slot ending in _data supplies the rows for the
// slot of the same name.
class TestLogExport : public QObject {
    Q_OBJECT
private slots:
    void csvFieldQuotesOnlyWhenNeeded_data();
    void csvFieldQuotesOnlyWhenNeeded();
    void exportReadsBackWithEveryColumn_data();
    void exportReadsBackWithEveryColumn();
    void failedExportWritesNothing();
    void formulaCellsAreInert_data();
    void formulaCellsAreInert();
    void xmlCarriesEveryCharacter();
};

// A field is quoted only when it holds a comma, a quote, LF or CR, and quotes inside it are
// doubled; plain and empty values pass through unchanged.
void TestLogExport::csvFieldQuotesOnlyWhenNeeded_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "frmMain"
                           << "frmMain";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("comma") << "a,b"
                           << "\"a,b\"";
    QTest::newRow("quote") << "say \"hi\""
                           << "\"say \"\"hi\"\"\"";
    QTest::newRow("line break") << "a\nb"
                                << "\"a\nb\"";
    QTest::newRow("carriage return") << "a\rb"
                                     << "\"a\rb\"";
}

void TestLogExport::csvFieldQuotesOnlyWhenNeeded() {
    QFETCH(QString, value);
    QFETCH(QString, field);
    QCOMPARE(csvField(value), field);
}

void TestLogExport::exportReadsBackWithEveryColumn_data() {
    QTest::addColumn<LogKind>("kind");
    QTest::addColumn<ExportFormat>("format");
    QTest::addColumn<int>("columns");
    QTest::newRow("performance CSV") << LogKind::Performance << ExportFormat::Csv << 5;
    QTest::newRow("messages CSV") << LogKind::Messages << ExportFormat::Csv << 7;
    QTest::newRow("performance XML") << LogKind::Performance << ExportFormat::Xml << 5;
    QTest::newRow("messages XML") << LogKind::Messages << ExportFormat::Xml << 7;
}

// Runs once for each pairing of log kind and format: performance tables have 5 columns and message
// tables 7.
void TestLogExport::exportReadsBackWithEveryColumn() {
    QFETCH(LogKind, kind);
    QFETCH(ExportFormat, format);
    QFETCH(int, columns);
    ManualClock clock;
    DiagnosticLogs logs(clock);
    fillLogs(logs);
    const LogTableModel table(logs, kind);
    QCOMPARE(table.columnCount(), columns);
    QTemporaryDir dir;
    const QString path = dir.filePath("log.out");

    // An empty returned string means success; the last argument lists the texts to mask in the
    // output.
    QCOMPARE(exportTable(table, table.title(), path, format, {Secret}), QString());
    const QString written = readAll(path);
    QVERIFY(!written.contains(Secret));
    if (format == ExportFormat::Csv) {
        // CSV carries a heading row followed by one row per model row.
        QCOMPARE(readCsv(written), tableOf(table, true));
        return;
    }
    // XML has no heading row, so the expected grid omits it and cells are matched by heading name.
    const QList<QStringList> expected = tableOf(table, false);
    const QList<QMap<QString, QString>> rows = readXml(written);
    QCOMPARE(rows.size(), expected.size());
    for (qsizetype r = 0; r < rows.size(); ++r) {
        // The map's size equals the column count only when every heading appears as a distinct
        // Column name in the row.
        QCOMPARE(rows.at(r).size(), columns);
        for (int c = 0; c < columns; ++c)
            QCOMPARE(rows.at(r).value(table.headerData(c, Qt::Horizontal).toString()),
                     expected.at(r).at(c));
    }
}

void TestLogExport::failedExportWritesNothing() {
    DiagnosticLogs logs;
    fillLogs(logs);
    const LogTableModel table(logs, LogKind::Messages);
    QTemporaryDir dir;
    const QString good = dir.filePath("good.csv");
    {
        QFile file(good);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("kept\r\n");
    }
    // A directory under the target's name cannot be opened as a file, so the export to it must
    // fail.
    QVERIFY(QDir(dir.path()).mkdir("taken"));

    // A target that cannot be written reports why and touches nothing.
    QVERIFY(
        !exportTable(table, table.title(), dir.filePath("taken"), ExportFormat::Csv, {}).isEmpty());
    // The missing parent directory makes this second export fail too.
    QVERIFY(!exportTable(table, table.title(), dir.filePath("missing/x.csv"), ExportFormat::Csv, {})
                 .isEmpty());
    // Neither failed export may disturb an unrelated file in the same directory.
    QCOMPARE(readAll(good), QString("kept\r\n"));
    // A successful export replaces the file whole and leaves no temporary file behind.
    QCOMPARE(exportTable(table, table.title(), good, ExportFormat::Csv, {}), QString());
    // Three rows are the heading plus the two message rows from fillLogs, so none of the old
    // "kept" line remains.
    QCOMPARE(readCsv(readAll(good)).size(), 3);
    // After the replace, good.csv is the only file left in the directory, so no temporary file
    // remains.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"good.csv"});
}

// A leading =, +, - or @ gets a single-quote prefix, unless the whole value is a signed number
// such as -5 or +2.5; empty text stays empty.
void TestLogExport::formulaCellsAreInert_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("cell");
    QTest::newRow("plain") << "Loaded a.csv"
                           << "Loaded a.csv";
    QTest::newRow("equals") << "=HYPERLINK(\"http://x\")"
                            << "'=HYPERLINK(\"http://x\")";
    QTest::newRow("plus") << "+1+cmd|' /C calc'!A0"
                          << "'+1+cmd|' /C calc'!A0";
    QTest::newRow("minus formula") << "-2+3"
                                   << "'-2+3";
    QTest::newRow("at") << "@SUM(A1)"
                        << "'@SUM(A1)";
    QTest::newRow("negative number") << "-5"
                                     << "-5";
    QTest::newRow("signed fraction") << "+2.5"
                                     << "+2.5";
    QTest::newRow("empty") << ""
                           << "";
}

void TestLogExport::formulaCellsAreInert() {
    QFETCH(QString, value);
    QFETCH(QString, cell);
    QCOMPARE(inertCell(value), cell);
    // Through a whole export, as a data file's name reaches the Description column.
    DiagnosticLogs logs;
    // The value is logged as the Description, with an invalid timestamp because only the cell text
    // matters.
    logs.logMessage({}, "frmMain", "LoadFile", 0, "", "0", value);
    const LogTableModel table(logs, LogKind::Messages);
    QTemporaryDir dir;
    const QString path = dir.filePath("log.csv");
    QCOMPARE(exportTable(table, table.title(), path, ExportFormat::Csv, {}), QString());
    // Row 1 is the first data row after the heading, and its last cell is the Description column.
    QCOMPARE(readCsv(readAll(path)).value(1).last(), cell);
}

// XML 1.0 cannot carry these even as references: they arrive as visible escapes, never dropped.
void TestLogExport::xmlCarriesEveryCharacter() {
    DiagnosticLogs logs;
    const QDateTime at(QDate(2026, 3, 4), QTime(10, 0, 0));
    // The form text holds U+0001, the noncharacter U+FFFE and a lone high surrogate, followed by a
    // valid surrogate pair, tab, CR and LF.
    const QString form = QStringLiteral("a") + QChar(1) + u'b' + QChar(0xFFFE) + QChar(0xD800) +
                         QStringView(u"\U0001F600\t\r\n").toString();
    logs.logPerformance(form, "p", at, at);
    const LogTableModel table(logs, LogKind::Performance);
    QTemporaryDir dir;
    const QString path = dir.filePath("log.xml");
    QCOMPARE(exportTable(table, table.title(), path, ExportFormat::Xml, {}), QString());
    QXmlStreamReader xml(readAll(path));
    QString first;
    // Keeps only the first Column's text, which is the form column of the single performance row.
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Column" &&
            first.isNull())
            first = xml.readElementText();
    // The whole file must still parse, so no forbidden character was written raw.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // Each character XML cannot carry becomes a backslash escape, while the valid pair, tab, CR
    // and LF come back exactly as logged.
    QCOMPARE(first, QStringView(u"a\\x01b\\uFFFE\\uD800\U0001F600\t\r\n").toString());
}

QTEST_GUILESS_MAIN(TestLogExport)
#include "tst_logexport.moc"
