/*
 * Tests the data-file parsing layer through QtTest data-driven rows. It covers field splitting,
 * date and time conversion under a day/month order, byte decoding with line splitting, and the
 * SNUS and QTM layouts storing into a source fixture. initTestCase writes a settings file into a
 * temporary directory, and the QTM tests pass that file to the parser to look up stations. Each
 * parser row builds a fresh SourceFixture and runs one parse. It then compares the stored flag,
 * the start of the reason, and the rows read back through sampleRows and individualRows.
 */
#include "ParsedRows.h"
#include "SourceFixture.h"
#include "fileload/DataFileDates.h"
#include "fileload/DataFileParsers.h"
#include "fileload/DataFileText.h"
#include "fileload/DelimitedField.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tqc;

namespace {

// Station sections as the settings file holds them beside the program's own.
const QByteArray StationSections = "[Misc Settings]\r\nDebugWindow=1\r\n"
                                   "[L1]\r\nDevice=QTM-7\r\nMK1=Maker One\r\n"
                                   "[L2]\r\nMK1=Maker Two\r\n";

} // namespace

// Each name_data slot fills the rows for the slot of the same name, which QtTest then runs once
// per row; the two members are shared by every test in the run.
class TestParsers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void delimitedFields_data();
    void delimitedFields();
    void dataFileDates_data();
    void dataFileDates();
    void textDecodingAndLineEnds_data();
    void textDecodingAndLineEnds();
    void snusLines_data();
    void snusLines();
    void qtmFiles_data();
    void qtmFiles();
    void aFailureHalfWayLeavesNothingInTheSource();

private:
    // Kept for the whole run so that the settings file and each written sample.csv stay on disk;
    // QTemporaryDir removes the directory when the test object is destroyed.
    QTemporaryDir m_dir;
    // Set once by initTestCase and passed to every QTM parse, which reads the station sections
    // from it.
    QString m_stationFile;
};

// Runs once before any test. The bytes go out as they are, CR LF ends included, and the file
// closes when the QFile leaves scope, so later parses see it whole.
void TestParsers::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_stationFile = m_dir.filePath("TravenorQC.ini");
    QFile file(m_stationFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(StationSections);
}

// Field numbers count from 1. A number outside 1 to the field count, an empty string or an empty
// delimiter gives empty text, not a failure. Blanks are kept and quotes are not honoured, so in
// "a,b",c field 2 is b" (between the first and second comma). A delimiter of several characters is
// matched whole: a;;b;;c splits into a, b and c.
void TestParsers::delimitedFields_data() {
    QTest::addColumn<int>("FieldNum");
    QTest::addColumn<QString>("DelimitedString");
    QTest::addColumn<QString>("Delimiter");
    QTest::addColumn<QString>("expected");

    QTest::newRow("third of a,b,c") << 3 << "a,b,c"
                                    << ","
                                    << "c";
    QTest::newRow("empty middle field") << 2 << "a,,c"
                                        << ","
                                        << "";
    QTest::newRow("first of abc") << 1 << "abc"
                                  << ","
                                  << "abc";
    QTest::newRow("blanks kept") << 2 << "a, b ,c"
                                 << ","
                                 << " b ";
    QTest::newRow("field 0") << 0 << "a,b"
                             << ","
                             << "";
    QTest::newRow("negative field") << -1 << "a,b"
                                    << ","
                                    << "";
    QTest::newRow("empty string") << 1 << ""
                                  << ","
                                  << "";
    QTest::newRow("empty delimiter") << 1 << "a,b"
                                     << ""
                                     << "";
    QTest::newRow("beyond the last") << 4 << "a,b,c"
                                     << ","
                                     << "";
    QTest::newRow("after a trailing comma") << 3 << "a,b,"
                                            << ","
                                            << "";
    QTest::newRow("no quoting") << 2 << "\"a,b\",c"
                                << ","
                                << "b\"";
    QTest::newRow("longer delimiter") << 2 << "a;;b;;c"
                                      << ";;"
                                      << "b";
}

void TestParsers::delimitedFields() {
    QFETCH(int, FieldNum);
    QFETCH(QString, DelimitedString);
    QFETCH(QString, Delimiter);
    QFETCH(QString, expected);
    // The column holds an int for QFETCH and is narrowed to the 16-bit field number the function
    // takes; every row stays well inside that range.
    QCOMPARE(delimitedField(qint16(FieldNum), DelimitedString, Delimiter), expected);
}

// The order name picks which of the first two numbers is the day: 01/05/2024 10:00 is 1 May under
// DMY and 5 January under MDY. A year-first ISO date or a month name fixes the fields whatever the
// order. Two-digit years go to this century or the last: 24 gives 2024 and 30 gives 1930. A
// missing time is midnight, and AM/PM turns 2 PM into 14:00, 12 PM into 12:00 and 12 AM into
// 00:00.
void TestParsers::dataFileDates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("stored"); // empty: refused

    QTest::newRow("day first") << "01/05/2024 10:00"
                               << "DMY"
                               << "2024-05-01 10:00:00";
    QTest::newRow("month first") << "01/05/2024 10:00"
                                 << "MDY"
                                 << "2024-01-05 10:00:00";
    QTest::newRow("dots and seconds") << "1.5.2024 7:03:09"
                                      << "DMY"
                                      << "2024-05-01 07:03:09";
    QTest::newRow("date alone") << "31-12-2023"
                                << "DMY"
                                << "2023-12-31 00:00:00";
    QTest::newRow("ISO whatever the order") << "2024-05-01 10:00:59"
                                            << "MDY"
                                            << "2024-05-01 10:00:59";
    QTest::newRow("ISO with T") << "2024-05-01T10:00"
                                << "DMY"
                                << "2024-05-01 10:00:00";
    QTest::newRow("blanks around") << " 01/05/2024 10:00 "
                                   << "DMY"
                                   << "2024-05-01 10:00:00";
    // From here most rows are refused: a day the month lacks, a month over 12, mixed separators,
    // an hour over 12 with PM, a bare hour without AM/PM, an unknown month name, a three-digit
    // year, hour 24, words, empty text and non-ASCII digits.
    QTest::newRow("no such day") << "31/02/2024 10:00"
                                 << "DMY"
                                 << "";
    QTest::newRow("month 13 in the month place") << "01/13/2024"
                                                 << "DMY"
                                                 << "";
    QTest::newRow("mixed separators") << "01/05-2024"
                                      << "DMY"
                                      << "";
    QTest::newRow("two-digit year") << "01/05/24 10:00"
                                    << "DMY"
                                    << "2024-05-01 10:00:00";
    QTest::newRow("two-digit year, month first") << "3/5/24 14:07"
                                                 << "MDY"
                                                 << "2024-03-05 14:07:00";
    QTest::newRow("two-digit year of the last century") << "3/5/30"
                                                        << "DMY"
                                                        << "1930-05-03 00:00:00";
    QTest::newRow("month name and PM") << "05-Mar-2024 2:07:09 PM"
                                       << "MDY"
                                       << "2024-03-05 14:07:09";
    QTest::newRow("month name first, AM") << "Mar 5, 2024 9:07 am"
                                          << "DMY"
                                          << "2024-03-05 09:07:00";
    QTest::newRow("whole month name, two-digit year") << "5 March 24 12:00 AM"
                                                      << "MDY"
                                                      << "2024-03-05 00:00:00";
    QTest::newRow("noon") << "2024-03-05 12:30PM"
                          << "DMY"
                          << "2024-03-05 12:30:00";
    QTest::newRow("an hour with PM") << "5.3.2024 2 PM"
                                     << "DMY"
                                     << "2024-03-05 14:00:00";
    QTest::newRow("hour 13 with PM") << "5/3/2024 13:00 PM"
                                     << "DMY"
                                     << "";
    QTest::newRow("an hour alone") << "5/3/2024 14"
                                   << "DMY"
                                   << "";
    QTest::newRow("no such month") << "05-Mrz-2024"
                                   << "DMY"
                                   << "";
    QTest::newRow("three-digit year") << "5/3/202"
                                      << "DMY"
                                      << "";
    QTest::newRow("hour 24") << "2024-05-01 24:00"
                             << "DMY"
                             << "";
    QTest::newRow("words") << "May 1st"
                           << "DMY"
                           << "";
    QTest::newRow("empty") << ""
                           << "DMY"
                           << "";
    QTest::newRow("non-ASCII digits") << QString::fromUtf8("٠١/٠٥/٢٠٢٤") << "DMY"
                                      << "";
}

void TestParsers::dataFileDates() {
    QFETCH(QString, text);
    QFETCH(QString, order);
    QFETCH(QString, stored);
    const auto dayMonth = dayMonthOrderNamed(order);
    // dayMonthOrderNamed yields an empty optional for an unknown name, which this QVERIFY reports
    // before the dereference below.
    QVERIFY(dayMonth);
    const QDateTime converted = dataFileDateTime(text, *dayMonth);
    // An invalid result is compared as empty text, the table's mark for a refused input; a valid
    // one is compared in the database text form, which always carries seconds.
    QCOMPARE(converted.isValid() ? dateTimeToDb(converted) : QString(), stored);
}

// Valid UTF-8 is read as such and its byte-order mark dropped, while a byte such as 0xFC that is
// not valid UTF-8 still comes out as ü. Lines split at CR LF or LF, and empty lines between others
// are kept. A final line end adds no empty line, and an empty file gives no lines.
void TestParsers::textDecodingAndLineEnds_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("CR LF") << QByteArray("a,b\r\nc\r\n") << QStringList{"a,b", "c"};
    QTest::newRow("LF, no end on the last line") << QByteArray("a\nb") << QStringList{"a", "b"};
    QTest::newRow("empty line kept") << QByteArray("a\r\n\r\nb\r\n") << QStringList{"a", "", "b"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    // The literal is split so that the f is not taken into the hex escape, which in C++ swallows
    // every following hex digit; the next two rows split theirs for the same reason.
    QTest::newRow("single-byte text") << QByteArray("Pr\xfc"
                                                    "f\r\n")
                                      << QStringList{"Prüf"};
    QTest::newRow("UTF-8 text") << QByteArray("Pr\xc3\xbc"
                                              "f\n")
                                << QStringList{"Prüf"};
    QTest::newRow("UTF-8 mark skipped") << QByteArray("\xef\xbb\xbf"
                                                      "a\n")
                                        << QStringList{"a"};
}

void TestParsers::textDecodingAndLineEnds() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QCOMPARE(dataFileLines(decodeDataFileText(bytes)), lines);
}

// A SNUS line holds three fields stored as written, a date, a batch size N, N weights in fields 6
// to 5+N, then the pack count in field 6+N; later fields are ignored. In the first row N is 3, so
// fields 6 to 8 are weights and 20 comes from field 9. Individual rows count individuals from 1 in
// their second field; 0.70 reads back as 0.7 and an empty weight as -.
void TestParsers::snusLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("samples");
    QTest::addColumn<QStringList>("individuals");
    QTest::addColumn<QString>("reason"); // empty: stored

    // The rows' 01/05/2024 10:00, read day first as snusLines asks, is 1 May 2024.
    const QString when = "2024-05-01 10:00:00";
    QTest::newRow("the example line")
        << "M1,P1,,01/05/2024 10:00,3,0.71,0.72,0.70,20" << QStringList{"M1|P1||" + when + "|3|20"}
        << QStringList{"1|1|0.71|20", "1|2|0.72|20", "1|3|0.7|20"} << "";
    QTest::newRow("batch size 0: pack count from field 6")
        << "M1,P1,c,01/05/2024 10:00,0,25" << QStringList{"M1|P1|c|" + when + "|0|25"}
        << QStringList{} << "";
    QTest::newRow("extra fields ignored, blanks kept")
        << " M1,P1,x y,01/05/2024 10:00,1,0.5,20,extra,more"
        << QStringList{" M1|P1|x y|" + when + "|1|20"} << QStringList{"1|1|0.5|20"} << "";
    QTest::newRow("an empty weight stays unset")
        << "M1,P1,,01/05/2024 10:00,2,,0.6,20" << QStringList{"M1|P1||" + when + "|2|20"}
        << QStringList{"1|1|-|20", "1|2|0.6|20"} << "";
    QTest::newRow("non-numeric pack count")
        << "M1,P1,,01/05/2024 10:00,1,0.5,lots" << QStringList{} << QStringList{}
        << "The pack count \"lots\" is not a number";
    // N is 3, so 0.5 and 20 are taken as weights and field 9 does not exist; the pack count is
    // then empty text.
    QTest::newRow("fewer weights than the batch size")
        << "M1,P1,,01/05/2024 10:00,3,0.5,20" << QStringList{} << QStringList{}
        << "The pack count \"\" is not a number";
    // 40000 lies above 32767, the largest signed 16-bit value.
    QTest::newRow("batch size beyond 16 bits")
        << "M1,P1,,01/05/2024 10:00,40000,20" << QStringList{} << QStringList{}
        << "The batch size \"40000\" is out of range";
    QTest::newRow("negative batch size") << "M1,P1,,01/05/2024 10:00,-1,20" << QStringList{}
                                         << QStringList{} << "The batch size -1 is negative";
    QTest::newRow("a date that is none")
        << "M1,P1,,yesterday,1,0.5,20" << QStringList{} << QStringList{}
        << "The date and time \"yesterday\" is not a date";
    // The weight heavy reaches the database, whose refusal ends the line. Only the fixed start of
    // the reason is compared, since the database's own text follows it. The empty lists show that
    // neither the sample nor individual 1 stays.
    QTest::newRow("a weight the database refuses")
        << "M1,P1,,01/05/2024 10:00,2,0.5,heavy,20" << QStringList{} << QStringList{}
        << "Individual 2 was refused: ";
}

void TestParsers::snusLines() {
    QFETCH(QString, line);
    QFETCH(QStringList, samples);
    QFETCH(QStringList, individuals);
    QFETCH(QString, reason);
    // Each data row builds its own fixture, and the row lists expect only what this one line
    // stored.
    SourceFixture source("SNUS");
    QVERIFY2(source.isReady(), qPrintable(source.error()));

    const ParseOutcome outcome = ProcessFile_SNUS(line, source.db(), DayMonthOrder::DayFirst);

    QCOMPARE(outcome.stored, reason.isEmpty());
    // Only the start of the reason is compared, so a refusal may carry more detail after the text
    // the row gives.
    QCOMPARE(outcome.reason.left(reason.size()), reason);
    // In every row the SNUS outcome has no device code.
    QVERIFY(!outcome.DeviceCode);
    QCOMPARE(sampleRows(source.db(), "SNUS"), samples);
    QCOMPARE(individualRows(source.db(), "SNUS"), individuals);
}

// A QTM header holds station, machine key, date, batch size and a column count M. Station and key
// are looked up in the settings file, so L1 with MK1 gives QTM-7 and Maker One. The next line
// names columns in any order and case, and the first M are read. Each following line becomes one
// individual, even past the batch size or when empty, and unset measures read back as -.
void TestParsers::qtmFiles_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("samples");
    QTest::addColumn<QStringList>("individuals");
    QTest::addColumn<QString>("reason"); // empty: stored, and DeviceCode is QTM-7

    const QString header = "L1,MK1,01/05/2024 10:00,2,2";
    // The sample row keeps the station's Device, the machine's name, the date in database form,
    // then the batch size and M.
    const QString sample = "QTM-7|Maker One|2024-05-01 10:00:00|2|2";
    QTest::newRow("the example file")
        << QStringList{header, "GW,SL", "0.91,84.0", "0.93,84.1"} << QStringList{sample}
        << QStringList{"1|1|0.91|84", "1|2|0.93|84.1"} << "";
    QTest::newRow("extra fields ignored; more lines than the batch size")
        << QStringList{header + ",x", "GW,SL,Length", "0.91,84.0,9", "0.92,84.2", "0.93,84.1"}
        << QStringList{sample} << QStringList{"1|1|0.91|84", "1|2|0.92|84.2", "1|3|0.93|84.1"}
        << "";
    QTest::newRow("columns in any order and case")
        << QStringList{header, "sl,gw", "84.0,0.91"} << QStringList{sample}
        << QStringList{"1|1|0.91|84"} << "";
    QTest::newRow("short field names of the station")
        << QStringList{"L1,MK1,01/05/2024 10:00,2,4", "GW,SL,DP,ID", "0.91,84.0,1.2,3"}
        << QStringList{"QTM-7|Maker One|2024-05-01 10:00:00|2|4"} << QStringList{"1|1|0.91|84"}
        << "";
    QTest::newRow("header only") << QStringList{header} << QStringList{sample} << QStringList{}
                                 << "";
    QTest::newRow("an empty value line still adds an individual")
        << QStringList{header, "GW,SL", "", "0.93,84.1"} << QStringList{sample}
        << QStringList{"1|1|-|-", "1|2|0.93|84.1"} << "";
    // A station section without Device and a station missing from the file get the same reason.
    // The program's own section is refused as no station, and a machine key absent from its
    // section is refused by name.
    QTest::newRow("station without Device")
        << QStringList{"L2,MK1,01/05/2024 10:00,2,2", "GW,SL"} << QStringList{} << QStringList{}
        << "The station \"L2\" has no Device in the settings file";
    QTest::newRow("unknown station")
        << QStringList{"L9,MK1,01/05/2024 10:00,2,2"} << QStringList{} << QStringList{}
        << "The station \"L9\" has no Device in the settings file";
    QTest::newRow("machine key missing")
        << QStringList{"L1,MK2,01/05/2024 10:00,2,2"} << QStringList{} << QStringList{}
        << "The station \"L1\" has no machine for the key \"MK2\"";
    QTest::newRow("the program's own section is no station")
        << QStringList{"Misc Settings,DebugWindow,01/05/2024 10:00,2,2"} << QStringList{}
        << QStringList{} << "\"Misc Settings\" is not a station";
    // Each of the first M names must be a measure column of SampleIndv. An unknown name, a key
    // column, a name already used in another case, or an empty name when fewer than M are given is
    // refused with its column number. A name holding quotes and a statement is quoted back as
    // written, and nothing is stored.
    QTest::newRow("unknown column")
        << QStringList{header, "GW,Colour", "0.91,red"} << QStringList{} << QStringList{}
        << "Column 2 \"Colour\" is not a measure of SampleIndv";
    QTest::newRow("a statement as column name")
        << QStringList{header, "GW,SL\"; DROP TABLE SampleData; --", "1,2"} << QStringList{}
        << QStringList{} << "Column 2 \"SL\"; DROP TABLE SampleData; --\" is not a measure";
    QTest::newRow("a key column named")
        << QStringList{header, "GW,IndvID", "0.91,7"} << QStringList{} << QStringList{}
        << "Column 2 \"IndvID\" is not a measure of SampleIndv";
    QTest::newRow("a column named twice")
        << QStringList{header, "GW,gw", "0.91,0.92"} << QStringList{} << QStringList{}
        << "Column 2 \"gw\" is named twice";
    QTest::newRow("fewer names than M")
        << QStringList{header, "GW", "0.91,84"} << QStringList{} << QStringList{}
        << "Column 2 \"\" is not a measure of SampleIndv";
    // A non-numeric batch size is refused from the header alone, with no column line present.
    QTest::newRow("non-numeric batch size")
        << QStringList{"L1,MK1,01/05/2024 10:00,two,2"} << QStringList{} << QStringList{}
        << "The batch size \"two\" is not a number";
    QTest::newRow("empty file") << QStringList{} << QStringList{} << QStringList{}
                                << "The file is empty";
}

void TestParsers::qtmFiles() {
    QFETCH(QStringList, lines);
    QFETCH(QStringList, samples);
    QFETCH(QStringList, individuals);
    QFETCH(QString, reason);
    SourceFixture source("QTM");
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    // Every row writes the same path; Truncate drops the previous row's content.
    const QString path = m_dir.filePath("sample.csv");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Lines are joined by CR LF with one after the last and written as Latin-1 bytes; an empty
    // list writes an empty file, which the parser reports as empty.
    file.write(lines.join("\r\n").toLatin1() + (lines.isEmpty() ? "" : "\r\n"));
    file.close();

    const ParseOutcome outcome =
        ProcessFile_QTM(path, m_stationFile, source.db(), DayMonthOrder::DayFirst);

    QCOMPARE(outcome.stored, reason.isEmpty());
    QCOMPARE(outcome.reason.left(reason.size()), reason);
    // Only a stored file yields a device code, the Device of the header's station, QTM-7 for L1.
    QCOMPARE(outcome.DeviceCode, reason.isEmpty() ? std::optional<QString>("QTM-7") : std::nullopt);
    QCOMPARE(sampleRows(source.db(), "QTM"), samples);
    QCOMPARE(individualRows(source.db(), "QTM"), individuals);
}

// A failure inside a file must leave no sample and no individuals behind, and the source must
// still take the next file.
void TestParsers::aFailureHalfWayLeavesNothingInTheSource() {
    SourceFixture source("QTM");
    QVERIFY2(source.isReady(), qPrintable(source.error()));
    // Storing a SNUS line into a QTM source fails at the sample step, a refusal before any QTM
    // lines are tried.
    QVERIFY(ProcessFile_SNUS("M1,P1,,01/05/2024 10:00,0,1", source.db(), DayMonthOrder::DayFirst)
                .reason.startsWith("The sample was refused")); // a SNUS line in a QTM source
    // Header fields 4 and 5 give batch size 3 and one named column, GW. The third value, heavy, is
    // refused after individuals 1 and 2 have gone in.
    const QStringList lines{"L1,MK1,01/05/2024 10:00,3,1", "GW", "0.91", "0.92", "heavy"};
    const ParseOutcome outcome =
        storeQtmLines(lines, m_stationFile, source.db(), DayMonthOrder::DayFirst);
    QVERIFY2(outcome.reason.startsWith("Individual 3 was refused: "), qPrintable(outcome.reason));
    // Neither the sample nor the two individuals stored before the refusal remain.
    QCOMPARE(sampleRows(source.db(), "QTM"), QStringList{});
    QCOMPARE(individualRows(source.db(), "QTM"), QStringList{});
    // The source is usable afterwards: the next file goes in whole.
    QVERIFY(
        storeQtmLines(lines.mid(0, 4), m_stationFile, source.db(), DayMonthOrder::DayFirst).stored);
    // Header, names and two values store in one piece; individuals count from 1 again, and SL,
    // never named, reads back as -.
    QCOMPARE(individualRows(source.db(), "QTM"), (QStringList{"1|1|0.91|-", "1|2|0.92|-"}));
}

// Runs every slot without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestParsers)
#include "tst_parsers.moc"
