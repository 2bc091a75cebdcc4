/*
 * Tests the settings layer: the INI reader and writer, permission tightening, the table of setting
 * keys, GetSettings' conversion of file text into Settings members, the start-up check and the
 * remote-write allow-list. Each test writes its fixture into a QTemporaryDir with writeFile, which
 * leaves it at mode 0644, then calls the code under test. It compares the file's bytes, its mode
 * bits and the texts passed to a RecordingPrompt. probe turns a Settings member into text by key
 * name, so data rows can list expected values as "name=value" strings.
 */
#include "log/DiagnosticLogs.h"
#include "platform/UserPrompt.h"
#include "settings/IniDocument.h"
#include "settings/IniFile.h"
#include "settings/RemoteSettingWrite.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsCheck.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsFileIo.h"
#include "settings/SettingsLoader.h"
#include "source/SourceType.h"

#include <QtTest>

#include <cerrno>
#include <functional>
#include <sys/stat.h>

using namespace tqc;

namespace {

// Keeps every inform() text in messages so tests can compare what the user would be told; askYesNo
// answers no.
class RecordingPrompt : public UserPrompt {
public:
    void inform(const QString& text, const QString&, PromptIcon) override { messages << text; }
    bool askYesNo(const QString&, const QString&) override { return false; }
    QStringList messages;
};

// Sentinel content: as a row's content it means "create no file", and readFile returns it when the
// open fails, so a missing file compares equal to a row that had none.
const QByteArray NoFile = "<no file>";

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // ReadOwner, WriteOwner, ReadGroup and ReadOther make 0644, a mode the code under test must
    // narrow, for example to 0600 after writeIniValue.
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                QFile::ReadOther));
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : NoFile;
}

// Masks with 07777 to keep the permission, setuid, setgid and sticky bits and drop the file type;
// a failed stat gives -1, which no expected mode equals.
int modeBits(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The value of one member, by its key name, as text.
QString probe(const Settings& s, const QString& name) {
    const auto yesNo = [](bool b) { return QString(b ? "true" : "false"); };
    // Each lambda captures s by reference and runs only once it is looked up, so only the
    // requested member is read. Rows 5 and 2 use MapRows[4] and MapRows[1]: rows are numbered from
    // 1, the array from 0.
    const QHash<QString, std::function<QString()>> members = {
        {"PollRate", [&] { return QString::number(s.collection.PollRate); }},
        {"MaxAge", [&] { return QString::number(s.collection.MaxAge); }},
        {"ValidationMode", [&] { return QString::number(s.mapping.ValidationMode); }},
        {"PostLoadOption", [&] { return QString::number(s.fileLoading.PostLoadOption); }},
        {"dbSourceType", [&] { return s.mapping.dbSourceType; }},
        {"dbSourceSAM", [&] { return s.connections.dbSourceSAM; }},
        {"dbServerKind", [&] { return s.connections.dbServerKind; }},
        {"dbTargetUserID", [&] { return s.connections.dbTargetUserID; }},
        {"dbTargetPassword", [&] { return s.connections.dbTargetPassword; }},
        {"LayoutCode", [&] { return s.fileLoading.LayoutCode; }},
        {"StableSeconds", [&] { return QString::number(s.fileLoading.StableSeconds); }},
        {"DateOrder", [&] { return s.fileLoading.DateOrder; }},
        {"MachineLock", [&] { return yesNo(s.mapping.MachineLock); }},
        {"AutoMinimize", [&] { return yesNo(s.misc.AutoMinimize); }},
        {"Enabled", [&] { return yesNo(s.fileLoading.Enabled); }},
        {"row5Active", [&] { return yesNo(s.mapping.MapRows[4].isActive()); }},
        {"row5Field", [&] { return s.mapping.MapRows[4].Field; }},
        {"row2Conv", [&] { return s.mapping.MapRows[1].Conv; }},
    };
    // An unknown name yields a marker instead of a value, so a misspelt check fails rather than
    // reading some other member.
    return members.contains(name) ? members[name]() : QStringLiteral("<unknown member>");
}

} // namespace

// Qt Test runs each private slot, once per data row when a _data slot of the same name adds rows.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void profileFileSemantics_data();
    void profileFileSemantics();
    void failedWriteTellsTheSystemErrorAndKeepsTheFile_data();
    void failedWriteTellsTheSystemErrorAndKeepsTheFile();
    void manyValuesWriteTogetherSkippingTheUnwritable();
    void namesThatWouldReadBackOtherwiseAreRefused_data();
    void namesThatWouldReadBackOtherwiseAreRefused();
    void settingsFileIsClosedToOthers_data();
    void settingsFileIsClosedToOthers();
    void getSettingsConvertsAndKeepsBadValuesOut_data();
    void getSettingsConvertsAndKeepsBadValuesOut();
    void keysAreWrittenInTheGivenOrderInTheirStoredForm();
    void everyKeyRoundTripsThroughTheFile();
    void onlyTuningIsWritableFromAfar();
    void remoteValuesThatAreNoTextAreRefused_data();
    void remoteValuesThatAreNoTextAreRefused();
    void settingsThatCannotWorkAreNamed_data();
    void settingsThatCannotWorkAreNamed();
    void exampleSettingsFilesAreAccepted_data();
    void exampleSettingsFilesAreAccepted();
    void settingsPathJoinsTheProgramFolder_data();
    void settingsPathJoinsTheProgramFolder();
};

// Reads give `argument` as the default and expect `expected`; writes store `argument`, expect
// the whole file to become `expected` and the key to read back.
void TestSettings::profileFileSemantics_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("write");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QByteArray>("expected");

    // Read rows store the expected text as UTF-8 bytes so both kinds of row share the QByteArray
    // column; the test decodes it back for reads.
    const auto read = [](const char* name, const QByteArray& content, const QString& section,
                         const QString& key, const QString& def, const QString& expected) {
        QTest::newRow(name) << content << false << section << key << def << expected.toUtf8();
    };
    const auto write = [](const char* name, const QByteArray& content, const QString& section,
                          const QString& key, const QString& value, const QByteArray& file) {
        QTest::newRow(name) << content << true << section << key << value << file;
    };
    // 300 characters, longer than the 254 a read returns, so the "value cut to 254" row expects
    // the first 254 x's.
    const QString longValue = QString(300, 'x');

    read("names ignore case, blanks trimmed", "[connections]\nDBSERVER =  srv1  \n", "Connections",
         "dbServer", "-", "srv1");
    read("blanks around a section name", "[ Connections ]\r\ndbServer=a\r\n", "Connections",
         "dbServer", "-", "a");
    // Key names match regardless of case, so "K" duplicates "k" and the earlier line is the one
    // read.
    read("first duplicate key wins", "[A]\nk=1\nK=2\n", "A", "k", "-", "1");
    // [A] and [a] are one section; only its first block is read, so j in the later block stays
    // unseen, as the next row shows.
    read("first duplicate section wins", "[A]\nk=1\n[a]\nk=2\nj=3\n", "A", "k", "-", "1");
    read("later duplicate section not read", "[A]\nk=1\n[a]\nj=3\n", "A", "j", "-", "-");
    read("key of another section not read", "[B]\nk=v\n[A]\n", "A", "k", "-", "-");
    read("comment is no key", "[A]\n;k=v\n", "A", "k", "-", "-");
    read("value cut to 254", "[A]\nk=" + longValue.toUtf8() + "\n", "A", "k", "-",
         longValue.left(254));
    read("empty value reads as default", "[Data Collection]\nPollRate=\n", "Data Collection",
         "PollRate", "10", "10");
    read("missing key reads as default", "[Data Collection]\n", "Data Collection", "PollRate", "10",
         "10");
    // NoFile as content leaves the file uncreated, so the default d comes back.
    read("missing file reads as default", NoFile, "A", "k", "d", "d");
    read("BOM and CRLF", "\xEF\xBB\xBF[A]\r\nk=v\r\n", "A", "k", "-", "v");
    read("no final newline", "[A]\nk=v", "A", "k", "-", "v");
    read("UTF-8 value",
         "[A]\nk=Pr\xC3\xBC"
         "fstand\n",
         "A", "k", "-", "Pr\u00FCfstand");

    write("creates the file", NoFile, "A", "k", "v", "[A]\nk=v\n");
    // A section added at the end is preceded by a blank line, and the comment and section B before
    // it are kept byte for byte.
    write("appends a section, keeps the rest", "; top\n[B]\nx=1\n", "A", "k", "v",
          "; top\n[B]\nx=1\n\n[A]\nk=v\n");
    // Section "a" matches [A]; the new key goes directly after a=1, before the blank line and the
    // comment that lead to [B].
    write("adds the key after the section's last key", "[A]\na=1\n\n; about B\n[B]\n", "a", "k",
          "v", "[A]\na=1\nk=v\n\n; about B\n[B]\n");
    // Only the text after '=' changes: the key's spelling, the blanks around '=' and the CRLF
    // endings stay.
    write("replaces the value, keeps spelling and CRLF", "[a]\r\n  K = old\r\n; c\r\n", "A", "k",
          "new", "[a]\r\n  K = new\r\n; c\r\n");
    write("keeps a missing final newline", "[A]\na=1", "A", "k", "v", "[A]\na=1\nk=v");
    // New lines copy the file's CRLF ending, and the UTF-8 byte order mark stays at the start.
    write("keeps BOM, new lines in CRLF", "\xEF\xBB\xBF[A]\r\na=1\r\n", "B", "k", "v",
          "\xEF\xBB\xBF[A]\r\na=1\r\n\r\n[B]\r\nk=v\r\n");
    write("changes the first duplicate only", "[A]\nk=1\n[A]\nk=2\n", "A", "k", "3",
          "[A]\nk=3\n[A]\nk=2\n");
    // \xFC alone is no valid UTF-8; the write must keep that comment line's bytes rather than
    // re-encode them.
    write("keeps bytes of other encodings",
          "; Pr\xFC"
          "fstand\n[A]\nk=1\n",
          "A", "k", "2",
          "; Pr\xFC"
          "fstand\n[A]\nk=2\n");
}

void TestSettings::profileFileSemantics() {
    QFETCH(QByteArray, content);
    QFETCH(bool, write);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, argument);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(SettingsFileName);
    if (content != NoFile)
        writeFile(path, content);

    if (!write) {
        QCOMPARE(readIniValue(path, section, key, argument), QString::fromUtf8(expected));
        // A read must leave the file as it was, also when there is none: NoFile then stands on
        // both sides.
        QCOMPARE(readFile(path), content);
        return;
    }
    RecordingPrompt prompt;
    QVERIFY(writeIniValue(path, section, key, argument, prompt));
    // A successful write tells the user nothing.
    QCOMPARE(prompt.messages, QStringList());
    QCOMPARE(readFile(path), expected);
    // The file ends at 0600 although writeFile made it 0644, and a newly created file too.
    QCOMPARE(modeBits(path), 0600);
    // No temporary or backup may remain beside it; QDir::Hidden also lists dot-files.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{SettingsFileName});
    // Reading back with the default "-" proves the value landed under a section and key the reader
    // finds.
    QCOMPARE(readIniValue(path, section, key, "-"), argument);
}

// Tests run as root, which writes read-only files and folders regardless of their mode bits, so a
// read-only settings file cannot be the fixture. These paths fail for root too: a folder where
// no file can be created (/proc, the temporary file fails with ENOENT), a settings path below a
// plain file (ENOTDIR) and a settings path that is a folder (EISDIR). Relative paths are taken
// inside a temporary folder that holds the plain file "plain" and the folder "TravenorQC.ini".
void TestSettings::failedWriteTellsTheSystemErrorAndKeepsTheFile_data() {
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("error");
    // Absolute, so QDir::filePath returns it unchanged instead of joining it to the temporary
    // folder.
    QTest::newRow("folder refuses new files") << "/proc/TravenorQC.ini"
                                              << "v" << ENOENT;
    QTest::newRow("below a plain file") << "plain/TravenorQC.ini"
                                        << "v" << ENOTDIR;
    QTest::newRow("path is a folder") << "TravenorQC.ini"
                                      << "v" << EISDIR;
    // The path is the writable plain file; here the value itself, holding CRLF and a section line,
    // is refused with EINVAL.
    QTest::newRow("line break in the value") << "plain"
                                             << "v\r\n[Misc Settings]\r\nPassCode=1" << EINVAL;
}

void TestSettings::failedWriteTellsTheSystemErrorAndKeepsTheFile() {
    QFETCH(QString, relativePath);
    QFETCH(QString, value);
    QFETCH(int, error);

    QTemporaryDir dir;
    const QByteArray plain = "[A]\nk=1\n";
    writeFile(dir.filePath("plain"), plain);
    QVERIFY(QDir(dir.path()).mkdir(SettingsFileName));
    const QStringList entriesBefore = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden);

    RecordingPrompt prompt;
    QVERIFY(!writeIniValue(QDir(dir.path()).filePath(relativePath), "A", "k", value, prompt));
    // The message carries errno as a number. Nothing in the folder is created, removed or changed,
    // and plain keeps its bytes.
    QCOMPARE(prompt.messages, QStringList{"Error writing to .ini file: " + QString::number(error)});
    QCOMPARE(readFile(dir.filePath("plain")), plain);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden), entriesBefore);
}

void TestSettings::namesThatWouldReadBackOtherwiseAreRefused_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    // A key opening with '[' would read back as a section line and one opening with ';' as a
    // comment; the other rows hold characters or a length the writer also refuses.
    QTest::newRow("key opening a section") << "A"
                                           << "[B]x";
    QTest::newRow("']' in key") << "A"
                                << "a]b";
    QTest::newRow("NUL in key") << "A" << QStringLiteral("a") + QChar(0) + u'b';
    QTest::newRow("escape in key") << "A"
                                   << "a\x1b";
    QTest::newRow("comment key") << "A"
                                 << ";k";
    QTest::newRow("hash key") << "A"
                              << "#k";
    QTest::newRow("'[' in section") << "A[B"
                                    << "k";
    QTest::newRow("'=' in section") << "A=B"
                                    << "k";
    // One character past MaxSettingValueLength; the same limit applies to names as to values.
    QTest::newRow("too long") << "A" << QString(MaxSettingValueLength + 1, u'k');
}

// The file format's own rules: whatever it writes reads back as the same section and key.
void TestSettings::namesThatWouldReadBackOtherwiseAreRefused() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    // Checks the rows themselves: at least one name must fail isSettingName, so the refusal below
    // follows from that rule.
    QVERIFY(!isSettingName(section) || !isSettingName(key));
    QTemporaryDir dir;
    const QString path = dir.filePath("TravenorQC.ini");
    const QByteArray before = "[A]\nk=1\n[B]\nx=2\n";
    writeFile(path, before);
    RecordingPrompt prompt;
    QVERIFY(!writeIniValue(path, section, key, "1", prompt));
    QCOMPARE(prompt.messages,
             QStringList{"Error writing to .ini file: " + QString::number(EINVAL)});
    // The file keeps its bytes, so the refusal comes before anything is written.
    QCOMPARE(readFile(path), before);
}

void TestSettings::settingsFileIsClosedToOthers_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("after");
    // Group and other bits are cleared and the owner's execute bit too, so 0755 ends at 0600, not
    // 0700.
    QTest::newRow("0644") << 0644 << 0600;
    QTest::newRow("0640") << 0640 << 0600;
    QTest::newRow("0755") << 0755 << 0600;
    // Owner write is never added: 0444 loses only its group and other bits and becomes 0400.
    QTest::newRow("0444 stays read-only") << 0444 << 0400;
    QTest::newRow("0600") << 0600 << 0600;
    QTest::newRow("0400") << 0400 << 0400;
}

void TestSettings::settingsFileIsClosedToOthers() {
    QFETCH(int, mode);
    QFETCH(int, after);
    QTemporaryDir dir;
    const QString path = dir.filePath("TravenorQC.ini");
    writeFile(path, "[A]\nk=1\n");
    const QByteArray file = QFile::encodeName(path);
    QCOMPARE(::chmod(file.constData(), mode_t(mode)), 0);
    // The result carries the outcome and both modes; a mode already equal to after gives
    // AlreadyClosed and no change.
    const PermissionTightening done = closeToOthers(path);
    QCOMPARE(done.outcome, mode == after ? PermissionTightening::Outcome::AlreadyClosed
                                         : PermissionTightening::Outcome::Tightened);
    QCOMPARE(int(done.oldMode), mode);
    QCOMPARE(int(done.newMode), after);
    struct stat status {};
    QCOMPARE(::stat(file.constData(), &status), 0);
    // The mode on disk, checked apart from what closeToOthers reported.
    QCOMPARE(int(status.st_mode & 07777), after);
    // A FIFO in the file's place neither blocks nor changes.
    const QString fifo = dir.filePath("fifo.ini");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // The FIFO is created with group and other read bits, yet it is reported AlreadyClosed, so it
    // is left as it is; the call returning at all shows no open blocked on it.
    QCOMPARE(closeToOthers(fifo).outcome, PermissionTightening::Outcome::AlreadyClosed);
}

// Many values go to the file in one replacement: one that the line format cannot hold is left
// out and told once, the others land, and every other line stays as it was.
void TestSettings::manyValuesWriteTogetherSkippingTheUnwritable() {
    QTemporaryDir dir;
    const QString path = dir.filePath(SettingsFileName);
    writeFile(path, "; kept\r\n[A]\r\nk=1\r\n");

    RecordingPrompt prompt;
    // Four values in one call: the second holds a line break and the fourth an '=' in its key, so
    // the call returns false and tells EINVAL once, while k=2 and section B with new=3 are
    // written.
    QVERIFY(!writeIniValues(
        path, {{"A", "k", "2"}, {"A", "bad", "x\ny"}, {"B", "new", "3"}, {"A", "also=bad", "4"}},
        prompt));
    QCOMPARE(prompt.messages,
             QStringList{"Error writing to .ini file: " + QString::number(EINVAL)});
    // New lines follow the file's CRLF, the new section comes after a blank line, and the comment
    // line stays.
    QCOMPARE(readFile(path), QByteArray("; kept\r\n[A]\r\nk=2\r\n\r\n[B]\r\nnew=3\r\n"));
}

// Before each read the state holds values unlike the defaults, so a kept value and a default
// can be told apart: PollRate 42, PostLoadOption 2, row 2 Conv "2.5", row 5 Active "-1".
void TestSettings::getSettingsConvertsAndKeepsBadValuesOut_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("logsOn");
    QTest::addColumn<QStringList>("checks");
    QTest::addColumn<QString>("logRow"); // "step:number", or empty for no message row

    // "1O" holds a letter, so PollRate keeps its preset 42 while MaxAge beside it still loads, and
    // one message row is logged as 21:13.
    QTest::newRow("letters in PollRate")
        << QByteArray("[Data Collection]\nPollRate=1O\nMaxAge=45\n") << true
        << QStringList{"PollRate=42", "MaxAge=45"} << "21:13";
    // A value beyond 16 bits is rejected the same way but logged under another number.
    QTest::newRow("PollRate beyond 16 bits")
        << QByteArray("[Data Collection]\nPollRate=70000\nMaxAge=45\n") << true
        << QStringList{"PollRate=42", "MaxAge=45"} << "21:6";
    // With logs disabled the bad value is still kept out; only the message row is missing.
    QTest::newRow("no message row while logs are off")
        << QByteArray("[Data Collection]\nPollRate=abc\n") << false << QStringList{"PollRate=42"}
        << "";
    // Unlike a bad value, an empty one falls back to the default 10 rather than keeping 42.
    QTest::newRow("empty PollRate reads as default")
        << QByteArray("[Data Collection]\nPollRate=\n") << true << QStringList{"PollRate=10"} << "";
    // The source type is upper-cased; dbSourceSAM shows SSPI although the file does not set it.
    QTest::newRow("lower-case source type")
        << QByteArray("[data mapping]\ndbSourceType=sodim\n") << true
        << QStringList{"dbSourceType=SODIM", "dbSourceSAM=SSPI"} << "";
    // Row Active flags use -1 for in use and 0 for out of use.
    QTest::newRow("row 5 in use with -1")
        << QByteArray("[Data Mapping]\n5Active=-1\n5Field=Weight\n") << true
        << QStringList{"row5Active=true", "row5Field=Weight"} << "";
    QTest::newRow("row 5 out of use with 0") << QByteArray("[Data Mapping]\n5Active=0\n") << true
                                             << QStringList{"row5Active=false"} << "";
    // Keys the file lacks read as defaults, replacing the presets: row 5 becomes inactive and row
    // 2's Conv goes from "2.5" to 1.
    QTest::newRow("rows erased: missing Active and Conv")
        << QByteArray("[Data Mapping]\n2Field=Weight\n") << true
        << QStringList{"row5Active=false", "row2Conv=1"} << "";
    QTest::newRow("booleans as words")
        << QByteArray("[Data Mapping]\nMachineLock=True\n[Misc Settings]\nAutoMinimize=False\n")
        << true << QStringList{"MachineLock=true", "AutoMinimize=false"} << "";
    // The server kind is upper-cased, and the password member reads as its default since the file
    // has no such key.
    QTest::newRow("platform keys")
        << QByteArray("[Connections]\ndbServerKind=postgresql\ndbTargetUserID=qc\n") << true
        << QStringList{"dbServerKind=POSTGRESQL", "dbTargetUserID=qc",
                       "dbTargetPassword=lanterns47"}
        << "";
    // DebugWindow=1 in the file turns logging on although logsOn is false, so the bad
    // ValidationMode is logged and the member reads 0.
    QTest::newRow("logs follow DebugWindow")
        << QByteArray("[Misc Settings]\nDebugWindow=1\n[Data Mapping]\nValidationMode=x\n") << false
        << QStringList{"ValidationMode=0"} << "119:13";
    // A bad PostLoadOption leaves the preset 2 and logs no row here, while LayoutCode is
    // upper-cased.
    QTest::newRow("data file loading ignores bad values")
        << QByteArray("[Data File Loading]\nEnabled=1\nLayoutCode=qtm\nPostLoadOption=x\n") << true
        << QStringList{"Enabled=true", "LayoutCode=QTM", "PostLoadOption=2"} << "";
    QTest::newRow("data file stability and date order")
        << QByteArray("[Data File Loading]\nStableSeconds=12\nDateOrder=mdy\n") << true
        << QStringList{"StableSeconds=12", "DateOrder=MDY"} << "";
    QTest::newRow("data file keys missing read as defaults")
        << QByteArray("[Data File Loading]\nEnabled=1\n") << true
        << QStringList{"StableSeconds=5", "DateOrder=DMY"} << "";
}

void TestSettings::getSettingsConvertsAndKeepsBadValuesOut() {
    QFETCH(QByteArray, content);
    QFETCH(bool, logsOn);
    QFETCH(QStringList, checks);
    QFETCH(QString, logRow);

    QTemporaryDir dir;
    const QString path = dir.filePath(SettingsFileName);
    writeFile(path, content);
    Settings settings;
    settings.collection.PollRate = 42;
    settings.fileLoading.PostLoadOption = 2;
    settings.mapping.MapRows[1].Conv = "2.5";
    settings.mapping.MapRows[4].Active = "-1";
    DiagnosticLogs logs;
    logs.setEnabled(logsOn);

    // GetSettings fills settings in place; a rejected value leaves the preset standing, which the
    // checks tell apart from a default.
    GetSettings(path, settings, logs);

    for (const QString& check : checks) {
        // The name is the text before the first '=', and probe supplies the member's value to
        // rebuild the check string.
        const QString name = check.section('=', 0, 0);
        QCOMPARE(name + '=' + probe(settings, name), check);
    }
    const auto& rows = logs.messageLog().rows();
    // Exactly one row when logRow is given, none otherwise.
    QCOMPARE(rows.size(), logRow.isEmpty() ? 0 : 1);
    if (!logRow.isEmpty()) {
        QCOMPARE(rows.first().form, QString("basMod1"));
        QCOMPARE(rows.first().procedure, QString("GetSettings"));
        // The row is compared as "line:number" against the data's step:number.
        QCOMPARE(QString::number(rows.first().line) + ':' + rows.first().number, logRow);
    }
}

void TestSettings::keysAreWrittenInTheGivenOrderInTheirStoredForm() {
    QTemporaryDir dir;
    const QString path = dir.filePath(SettingsFileName);
    writeFile(path, "[Misc Settings]\nDelayPoll=5\n");
    Settings settings;
    // Written below in the order Machine, Product, UDF1, UDF2, MachineType; the empty tag gives
    // "UDF2=" and -2 is written as it is.
    settings.batchTags = {"M07", "P-123", "Day", "", -2};
    settings.misc.AutoMinimize = true;
    settings.misc.xAllowMI = false;
    QList<const SettingKey*> keys = settingKeysOf(SectionBatchSettings);
    // findSettingKey matches section and key regardless of case. The misc keys join the existing
    // section after DelayPoll, while the batch keys open a new section at the end.
    keys << findSettingKey("misc settings", "autominimize")
         << findSettingKey("Misc Settings", "xAllowMI");
    RecordingPrompt prompt;
    QVERIFY(saveSettingKeys(path, settings, keys, prompt));
    // Checkboxes store true as -1 and false as 0.
    QCOMPARE(readFile(path),
             QByteArray("[Misc Settings]\nDelayPoll=5\nAutoMinimize=-1\nxAllowMI=0\n"
                        "\n[Batch Settings]\n"
                        "Machine=M07\nProduct=P-123\nUDF1=Day\nUDF2=\n"
                        "MachineType=-2\n"));
}

// Every key of the table, written from one state and read back into another, lands in the same
// member: the table's sections, names, kinds and bindings agree with each other.
void TestSettings::everyKeyRoundTripsThroughTheFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(SettingsFileName);
    Settings written;
    int n = 0;
    for (const SettingKey& key : settingKeys()) {
        ++n;
        // Text keys get "V" plus the key's position, checkboxes the value opposite their default,
        // and other keys the position as a number, so the fifth numeric key gets "5" and each
        // value differs from its neighbours.
        const QString value = key.kind == SettingKind::Text ? QStringLiteral("V%1").arg(n)
                              : key.kind == SettingKind::CheckBox
                                  ? QString(key.defaultText() == "0" ? "-1" : "0")
                                  : QString::number(n);
        // assign converts the text into the key's member; every value chosen must convert without
        // fault.
        QCOMPARE(key.assign(value, written), ConversionFault::None);
    }
    RecordingPrompt prompt;
    QList<const SettingKey*> all;
    for (const SettingKey& key : settingKeys())
        all << &key;
    QVERIFY(saveSettingKeys(path, written, all, prompt));
    Settings read;
    DiagnosticLogs logs;
    // Reading into a fresh Settings makes a key that fails to round-trip show its default, not the
    // written value.
    GetSettings(path, read, logs);
    QSet<QString> names;
    for (const SettingKey& key : settingKeys()) {
        QCOMPARE(key.storedText(read), key.storedText(written));
        // Section plus lower-cased key, so names differing only by case collide and a duplicate
        // shrinks the set below the table's size.
        names.insert(key.section + '/' + key.key.toLower());
    }
    QCOMPARE(names.size(), qsizetype(settingKeys().size())); // no key twice
    // Codes and passwords must be marked secret, which the allow-list test relies on.
    for (const char* secret : {"PassCode", "ConfigCode", "SetupCodeConstant"})
        QVERIFY(findSettingKey(SectionMiscSettings, secret)->secret);
    for (const char* secret : {"dbTargetPassword", "dbSourceUserPassword"})
        QVERIFY(findSettingKey(SectionConnections, secret)->secret);
    // An unknown key gives a null pointer, as the next line checks.
    QCOMPARE(findSettingKey(SectionDataCollection, "PollRate")->defaultText(), QString("10"));
    QVERIFY(!findSettingKey(SectionDataCollection, "NoSuchKey"));
}

// The allow-list in full: a key added later is local-only until it is listed here, and no
// password or code is ever among them.
void TestSettings::onlyTuningIsWritableFromAfar() {
    QStringList mapping{"MachineOption", "MachineField",   "ProductOption",    "ProductField",
                        "UDF1Option",    "UDF1Field",      "UDF2Option",       "UDF2Field",
                        "MachineLock",   "DefaultsSwitch", "DefaultsOverride", "ValidationMode"};
    // Each mapping row adds eleven keys, numbered from 1 to MappingRowCount, such as "3AvgH".
    for (int row = 1; row <= MappingRowCount; ++row)
        for (const char* word : {"Active", "Field", "Item", "Desc", "Conv", "AvgH", "AvgL", "MaxH",
                                 "MaxL", "MinH", "MinL"})
            mapping << QString::number(row) + word;
    QStringList expected;
    for (const QString& key : mapping)
        expected << "Data Mapping/" + key;
    for (const char* key : {"PollEnable", "PollRate", "ScanSamples", "AgeEnable", "MaxAge",
                            "RetryFailedMinutes", "CatchUpSamples"})
        expected << QStringLiteral("Data Collection/") + key;
    for (const char* key : {"Machine", "Product", "UDF1", "UDF2", "MachineType"})
        expected << QStringLiteral("Batch Settings/") + key;
    expected << "Misc Settings/AutoMinimize"
             << "Misc Settings/DebugWindow";

    QStringList writable;
    for (const SettingKey& key : settingKeys()) {
        // For every key, none may be both writable and secret, and localOnlyReason is empty
        // exactly for writable keys, so every other key carries a reason.
        const bool isWritable = key.remote == RemoteAccess::Writable;
        if (isWritable)
            writable << key.section + '/' + key.key;
        QVERIFY2(!(isWritable && key.secret), qPrintable(key.key));
        QCOMPARE(localOnlyReason(key.remote).isEmpty(), isWritable);
    }
    // Both lists are sorted so the comparison ignores the table's order.
    expected.sort();
    writable.sort();
    QCOMPARE(writable, expected);
}

// What the row gives as text may not be what was sent: such a value is refused, not written as
// something else.
void TestSettings::remoteValuesThatAreNoTextAreRefused_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain") << "Blend 7" << false;
    // A character beyond the basic plane is a surrogate pair in QString and is accepted.
    QTest::newRow("beyond the basic plane") << QString::fromUtf8("Blend \xF0\x9F\x9A\xAC") << false;
    // fromUtf8 turns the bad byte into U+FFFD, and that replacement must still be refused.
    QTest::newRow("invalid UTF-8, as read") << QString::fromUtf8("Blend \xFF") << true;
    // A surrogate with no partner is not text either, whether high or low.
    QTest::newRow("lone high surrogate") << QStringLiteral("Blend ") + QChar(0xD83D) << true;
    QTest::newRow("lone low surrogate") << QString(QChar(0xDEAC)) + u" Blend" << true;
}

void TestSettings::remoteValuesThatAreNoTextAreRefused() {
    QFETCH(QString, value);
    QFETCH(bool, refused);
    // An empty IniDocument and the allowed key Batch Settings/Product leave only the value to
    // cause a refusal.
    const std::optional<QString> refusal =
        remoteWriteRefusal(IniDocument(), "Batch Settings", "Product", value, sourceTypeCodes());
    QCOMPARE(refusal.has_value(), refused);
    if (refused)
        QCOMPARE(*refusal, "the value is no valid text (invalid UTF-8 or a lone surrogate)");
}

void TestSettings::settingsThatCannotWorkAreNamed_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("problems");
    // Every case names a source type, a target and a source file that work unless it says so.
    const QByteArray works = "[Data Mapping]\ndbSourceType=KC\nDeviceCode=DEV1\n[Connections]\n"
                             "dbAdvFile=@/target.db\ndbSourceFile=@/source.db\n";
    QTest::newRow("nothing wrong") << works << QStringList{};
    // Bytes with no section or known key leave the four required settings empty, and each is named
    // once.
    QTest::newRow("random text")
        << QByteArray("\x01\x02 lorem = ipsum\n")
        << QStringList{
               "[Data Mapping] dbSourceType=: not a source type (SODIM, KC, QTM, NEO, SNUS)",
               "[Data Mapping] DeviceCode=: no device code (it names every batch this relay "
               "saves)",
               "[Connections] dbAdvFile=: no database file named",
               "[Connections] dbSourceFile=: no database file named"};
    // The expected list follows the check's order, not the file's: PollRate, AgeEnable and
    // DelayPoll are named before the minimums on ScanSamples and CatchUpSamples.
    QTest::newRow("letters and ranges")
        << works + "[Data Collection]\nPollRate=fast\nScanSamples=0\nAgeEnable=maybe\n"
                   "CatchUpSamples=-5\n[Misc Settings]\nDelayPoll=99999\n"
        << QStringList{"[Data Collection] PollRate=fast: not a number",
                       "[Data Collection] AgeEnable=maybe: not a yes/no value (0 or -1)",
                       "[Misc Settings] DelayPoll=99999: out of range",
                       "[Data Collection] ScanSamples=0: must be at least 1",
                       "[Data Collection] CatchUpSamples=-5: must be at least 1"};
    // 1e3 is refused because only digits are accepted.
    QTest::newRow("a number in exponent form is a slip")
        << works + "[Misc Settings]\nDelayPoll=1e3\n"
        << QStringList{"[Misc Settings] DelayPoll=1e3: not a whole number in digits"};
    // Cut at the NUL the value would read "1" and look valid.
    QTest::newRow("a NUL inside a value")
        << QByteArray(works + "[Data Collection]\nPollRate=1" + '\0' + "junk\n")
        << QStringList{"[Data Collection] PollRate: the value holds a NUL character (a damaged "
                       "file?)"};
    // Blanks alone count as no device code and give the same line as a missing one.
    QTest::newRow("blank device code")
        << QByteArray(works).replace("DeviceCode=DEV1", "DeviceCode=   ")
        << QStringList{"[Data Mapping] DeviceCode=: no device code (it names every batch this "
                       "relay saves)"};
    // With connection option 1 a server must be named: dbServer is missing and dbSourceServer is a
    // single blank.
    QTest::newRow("servers not named")
        << works + "dbConnOption=1\ndbSourceConnOption=1\ndbSourceServer= \n"
        << QStringList{"[Connections] dbServer=: no server named",
                       "[Connections] dbSourceServer=: no server named"};
    // Any level outside 0 to 2 is named with the three allowed meanings.
    QTest::newRow("encryption level")
        << works + "dbEncrypt=3\n"
        << QStringList{"[Connections] dbEncrypt=3: must be 0 (as the driver chooses), 1 "
                       "(required) or 2 (required and verified)"};
    // dbSourceFile is absent yet not named, since dbSourceConnOption=1 uses the server db1, and
    // ActiveFolder @/in exists; only the source type, the target file and the archive folder are
    // named.
    QTest::newRow("missing files and folders")
        << QByteArray("[Data Mapping]\ndbSourceType=BANANA\nDeviceCode=DEV1\n[Connections]\n"
                      "dbAdvFile=@/gone.db\ndbSourceConnOption=1\ndbSourceServer=db1\n"
                      "[Data File Loading]\nEnabled=-1\n"
                      "ActiveFolder=@/in\nPostLoadOption=1\nArchiveFolder=@/gone\n")
        << QStringList{
               "[Data Mapping] dbSourceType=BANANA: not a source type (SODIM, KC, QTM, NEO, SNUS)",
               "[Connections] dbAdvFile=@/gone.db: no such file",
               "[Data File Loading] ArchiveFolder=@/gone: no such folder"};
}

// The check names each setting that cannot work, with its section, key and value; "@" stands for
// a folder that holds target.db, source.db and the folder "in".
void TestSettings::settingsThatCannotWorkAreNamed() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, problems);
    QTemporaryDir dir;
    for (const char* name : {"target.db", "source.db"})
        writeFile(dir.filePath(name), "x");
    QVERIFY(QDir(dir.path()).mkdir("in"));
    const QString path = dir.filePath(SettingsFileName);
    // Each '@' becomes the temporary folder's path in the file name encoding; the expected texts
    // get the same swap below.
    writeFile(path, QByteArray(content).replace('@', QFile::encodeName(dir.path())));
    const QByteArray before = readFile(path);
    Settings settings;
    DiagnosticLogs logs;
    // checkSettings takes the filled settings, GetSettings' result and the known source type
    // codes.
    const QStringList found =
        checkSettings(settings, GetSettings(path, settings, logs), sourceTypeCodes());
    QCOMPARE(found, QStringList(problems).replaceInStrings("@", dir.path()));
    // The check only reads: the file is byte for byte unchanged.
    QCOMPARE(readFile(path), before);
}

void TestSettings::exampleSettingsFilesAreAccepted_data() {
    QTest::addColumn<QString>("example");
    QTest::addColumn<QStringList>("filesNamed");
    QTest::addColumn<QStringList>("foldersNamed");
    // The first example names no local files; the second names one database file and two folders,
    // created empty before the check.
    QTest::newRow("SQL Server") << "TravenorQC-sqlserver.ini" << QStringList() << QStringList();
    QTest::newRow("PostgreSQL") << "TravenorQC-postgresql.ini" << QStringList{"snus-source.db"}
                                << QStringList{"snus-in", "snus-archive"};
}

// The example files the package ships, once in the program folder with the files and folders
// they name: every key is one the relay reads, and the start-up check finds nothing wrong.
void TestSettings::exampleSettingsFilesAreAccepted() {
    QFETCH(QString, example);
    QFETCH(QStringList, filesNamed);
    QFETCH(QStringList, foldersNamed);
    // The folder comes from the TQC_EXAMPLES_DIR macro, joined to "/" as a string literal.
    const QByteArray text = readFile(QStringLiteral(TQC_EXAMPLES_DIR "/") + example);
    QVERIFY(text != NoFile);
    QTemporaryDir folder;
    for (const QString& name : filesNamed)
        writeFile(folder.filePath(name), "");
    for (const QString& name : foldersNamed)
        QVERIFY(QDir(folder.path()).mkdir(name));
    const QString path = folder.filePath(SettingsFileName);
    // Paths under /var/lib/travenor-qc are moved into the temporary folder, where the named files
    // and folders were just created.
    writeFile(path,
              QByteArray(text).replace("/var/lib/travenor-qc", QFile::encodeName(folder.path())));

    QString section;
    // Walks the unmodified example: blank and ';' lines are skipped, and each key line must be in
    // the table under the section last opened.
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'['))
            section = line.mid(1, line.indexOf(u']') - 1);
        else
            QVERIFY2(findSettingKey(section, line.section(u'=', 0, 0)), qPrintable(line));
    }
    Settings settings;
    DiagnosticLogs logs;
    // An empty problem list means the example passes the start-up check.
    QCOMPARE(checkSettings(settings, GetSettings(path, settings, logs), sourceTypeCodes()),
             QStringList());
}

void TestSettings::settingsPathJoinsTheProgramFolder_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << "/opt/travenor";
    QTest::newRow("trailing separator") << "/opt/travenor/";
}

void TestSettings::settingsPathJoinsTheProgramFolder() {
    QFETCH(QString, folder);
    // Both rows must give this path, so a trailing separator does not double the slash.
    QCOMPARE(settingsFilePath(folder), QString("/opt/travenor/TravenorQC.ini"));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
