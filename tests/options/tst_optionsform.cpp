/*
 * Tests the options form's model against a settings file in a fresh temporary folder for each
 * test. A test builds an OptionsForm on that path and usually calls load() to fill form.values
 * from the file. It then changes values directly or through a SettingKey's assign(), and saves
 * with validateSettings, SaveSettings or saveSettingKeys. The file is read back with readIniValue,
 * keysInFile or the program's own GetSettings. m_prompt collects what the form tells the user in
 * informed, so a test can require no message or exactly one. acceptItemCode and sourceProbeQuery
 * are static and are checked on their own, with no file.
 */
#include "ScriptedPrompt.h"
#include "log/DiagnosticLogs.h"
#include "options/OptionsForm.h"
#include "platform/Clock.h"
#include "settings/IniFile.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLoader.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tqc;

namespace {

// The keys of a settings file in the order they stand in it.
QStringList keysInFile(const QString& path) {
    // A missing or unreadable file gives an empty list, so a comparison against expected keys
    // fails rather than crashing.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList keys;
    // Keys from every section are collected and duplicates are kept. Section headers, blank lines
    // and lines whose '=' stands first are skipped by the equals > 0 test, so "PollRate=25" gives
    // "PollRate" and "[Data Mapping]" gives nothing.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (const qsizetype equals = line.indexOf('='); equals > 0)
            keys << QString::fromUtf8(line.left(equals)).trimmed();
    return keys;
}

} // namespace

class TestOptionsForm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void writesEveryKeyInItsOrder();
    void storedForms_data();
    void storedForms();
    void opensWithTheFileNotTheProgramsValues_data();
    void opensWithTheFileNotTheProgramsValues();
    void aBlankDeviceCodeIsRefused_data();
    void aBlankDeviceCodeIsRefused();
    void aSavedFileReadsBackExactly();
    void savingKeepsTheOtherSections();
    void enablingRules_data();
    void enablingRules();
    void itemCodesAreNumbersOnly_data();
    void itemCodesAreNumbersOnly();
    void sourceProbeByType_data();
    void sourceProbeByType();

private:
    // Replaced in init, so each test gets a new, empty folder and reassigning the pointer deletes
    // the previous QTemporaryDir and its folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // init never creates this file, which aBlankDeviceCodeIsRefused relies on when it checks that
    // a refused save leaves no file.
    QString m_ini;
    ScriptedPrompt m_prompt;
};

// QtTest calls init before every test function, and before every data row of a data-driven one.
void TestOptionsForm::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_ini = settingsFilePath(m_dir->path());
    // Resetting the prompt keeps messages from an earlier test out of the informed checks.
    m_prompt = {};
}

void TestOptionsForm::writesEveryKeyInItsOrder() {
    OptionsForm form(m_ini);
    form.load();
    // A device code is set because a blank one makes validateSettings refuse to save.
    form.values.mapping.DeviceCode = QStringLiteral("DEV1");
    QVERIFY(form.validateSettings(m_prompt));
    QVERIFY(form.wasSaved());

    QStringList expected{
        "dbConnOption",   "dbSourceConnOption", "dbAdvFile",    "dbServer",       "dbDatabase",
        "dbSourceServer", "dbSourceDatabase",   "dbSourceFile", "dbClientCursor", "dbSourceType",
        "DeviceCode",     "MachineOption",      "MachineField", "ProductOption",  "ProductField",
        "UDF1Option",     "UDF1Field",          "UDF2Option",   "UDF2Field"};
    // Six rows of eleven keys each, row by row: "1Active", "1Field", … "1MinL", then "2Active",
    // and so on, 66 keys in all.
    for (int row = 1; row <= 6; ++row)
        for (const char* word : {"Active", "Field", "Item", "Desc", "Conv", "AvgH", "AvgL", "MaxH",
                                 "MaxL", "MinH", "MinL"})
            expected << QString::number(row) + QLatin1String(word);
    expected << QStringList{
        "ValidationMode", "MachineLock",        "DefaultsSwitch", "DefaultsOverride",
        "PollEnable",     "PollRate",           "ScanSamples",    "AgeEnable",
        "MaxAge",         "DelayPoll",          "AutoMinimize",   "RequirePasscode",
        "PassCode",       "DebugWindow",        "SyncLocalDT",    "xAllowMI",
        "dbServerKind",   "dbSourceServerKind", "dbOdbcDriver",   "dbLoginTimeout",
        "dbTargetUserID", "dbTargetPassword",   "dbEncrypt",      "dbCaFile",
        "ConfigCode",     "SetupCodeConstant"};
    QStringList written;
    // The order is taken from saveOrder itself, so this comparison pins both the set of keys and
    // their sequence.
    for (const SettingKey* key : OptionsForm::saveOrder())
        written << key->key;
    QCOMPARE(written, expected);
    // Written one by one into a new file, sections grouped by the file itself.
    QStringList inFile = keysInFile(m_ini);
    QStringList sortedExpected = expected;
    // The file groups keys by section, so its order differs from saveOrder. Sorting both sides
    // still catches a key written twice or not at all.
    inFile.sort();
    sortedExpected.sort();
    QCOMPARE(inFile, sortedExpected);
    // A successful save shows no message.
    QVERIFY(m_prompt.informed.isEmpty());
}

// Each row names a key and its section, the text assign receives, and the text expected in the
// file. Check boxes travel as "-1" and "0", and only dbSourceType changes on the way ("kc" is
// stored as "KC").
void TestOptionsForm::storedForms_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("given"); // as the dialog hands it over
    QTest::addColumn<QString>("stored");
    QTest::newRow("check box on") << "Data Collection"
                                  << "PollEnable"
                                  << "-1"
                                  << "-1";
    QTest::newRow("check box off") << "Misc Settings"
                                   << "DebugWindow"
                                   << "0"
                                   << "0";
    QTest::newRow("option index") << "Connections"
                                  << "dbConnOption"
                                  << "1"
                                  << "1";
    QTest::newRow("validation mode") << "Data Mapping"
                                     << "ValidationMode"
                                     << "2"
                                     << "2";
    QTest::newRow("number") << "Data Collection"
                            << "PollRate"
                            << "25"
                            << "25";
    QTest::newRow("text") << "Data Mapping"
                          << "DeviceCode"
                          << "DT-4"
                          << "DT-4";
    QTest::newRow("source type upper-cased") << "Data Mapping"
                                             << "dbSourceType"
                                             << "kc"
                                             << "KC";
    QTest::newRow("row flag") << "Data Mapping"
                              << "3Active"
                              << "-1"
                              << "-1";
    QTest::newRow("row limit") << "Data Mapping"
                               << "2MaxH"
                               << "0.85"
                               << "0.85";
    QTest::newRow("server kind") << "Connections"
                                 << "dbServerKind"
                                 << "POSTGRESQL"
                                 << "POSTGRESQL";
}

void TestOptionsForm::storedForms() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, given);
    QFETCH(QString, stored);
    OptionsForm form(m_ini);
    form.load();
    const SettingKey* settingKey = findSettingKey(section, key);
    QVERIFY(settingKey);
    // Conversion goes through the key's own assign, as it would from the dialog, and must report
    // no fault.
    QCOMPARE(settingKey->assign(given, form.values), ConversionFault::None);
    QVERIFY(OptionsForm::saveOrder().contains(settingKey));
    // Only this one key is written, so the file holds nothing else that could mask it.
    QVERIFY(saveSettingKeys(m_ini, form.values, {settingKey}, m_prompt));
    // The "<absent>" default tells a key that was never written apart from one written empty.
    QCOMPARE(readIniValue(m_ini, section, key, QStringLiteral("<absent>")), stored);
}

// An empty inFile means the key is not written at all. For PollRate both an absent key and
// non-numeric text load as the default 10. The word "False" for a check box loads as "0".
void TestOptionsForm::opensWithTheFileNotTheProgramsValues_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("inFile"); // empty: the key is absent
    QTest::addColumn<QString>("shown");
    QTest::newRow("as written") << "PollRate"
                                << "42"
                                << "42";
    QTest::newRow("absent: default") << "PollRate"
                                     << ""
                                     << "10";
    QTest::newRow("not a number: default") << "PollRate"
                                           << "fast"
                                           << "10";
    QTest::newRow("check box word") << "PollEnable"
                                    << "False"
                                    << "0";
}

void TestOptionsForm::opensWithTheFileNotTheProgramsValues() {
    QFETCH(QString, key);
    QFETCH(QString, inFile);
    QFETCH(QString, shown);
    // ScanSamples is always written, so the file exists even in the "absent" row and a second key
    // is checked to load.
    QVERIFY(writeIniValue(m_ini, "Data Collection", "ScanSamples", "7", m_prompt));
    if (!inFile.isEmpty())
        QVERIFY(writeIniValue(m_ini, "Data Collection", key, inFile, m_prompt));
    OptionsForm form(m_ini);
    // load must replace this 99 with the file's value or the default. The "absent" row therefore
    // expects 10, not 99.
    form.values.collection.PollRate = 99; // abandoned edits of an earlier opening
    form.load();
    // storedText gives the text the key would be written as, which is how the dialog shows it.
    QCOMPARE(findSettingKey("Data Collection", key)->storedText(form.values), shown);
    QCOMPARE(form.values.collection.ScanSamples, qint16(7));
}

// Without a device code the relay would save its samples again: nothing is written and the
// dialog says why.
void TestOptionsForm::aBlankDeviceCodeIsRefused_data() {
    QTest::addColumn<QString>("deviceCode");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << "   ";
}

void TestOptionsForm::aBlankDeviceCodeIsRefused() {
    QFETCH(QString, deviceCode);
    OptionsForm form(m_ini);
    form.load();
    form.values.mapping.DeviceCode = deviceCode;
    // Both an empty string and a string of blanks count as blank, so nothing is saved and exactly
    // one message is shown.
    QVERIFY(!form.validateSettings(m_prompt));
    QVERIFY(!form.wasSaved());
    QCOMPARE(m_prompt.informed, QStringList{OptionsTexts::DeviceCodeRequired});
    // init made a new folder, so the file existing here would mean something was written despite
    // the refusal.
    QVERIFY(!QFileInfo::exists(m_ini));
}

void TestOptionsForm::aSavedFileReadsBackExactly() {
    // Every edited key gets a value unlike its default; the program then reads them all back.
    OptionsForm form(m_ini);
    form.load();
    // n numbers the keys from 1, so every value is different. For example, the third key gets
    // "103" if it is a Number and "V3" if it is text; check boxes and option indexes get "-1" and
    // "1".
    int n = 0;
    for (const SettingKey* key : OptionsForm::saveOrder()) {
        ++n;
        const QString value = key->kind == SettingKind::CheckBox      ? QStringLiteral("-1")
                              : key->kind == SettingKind::OptionIndex ? QStringLiteral("1")
                              : key->kind == SettingKind::Number      ? QString::number(100 + n)
                                                                 : QStringLiteral("V%1").arg(n);
        QCOMPARE(key->assign(value, form.values), ConversionFault::None);
    }
    QVERIFY(form.validateSettings(m_prompt));

    // A fresh Settings filled by the program's own loader, so what validateSettings wrote must
    // parse back to the same stored text.
    Settings read;
    DiagnosticLogs logs(systemClock());
    GetSettings(m_ini, read, logs);
    for (const SettingKey* key : OptionsForm::saveOrder())
        QCOMPARE(key->storedText(read), key->storedText(form.values));
}

void TestOptionsForm::savingKeepsTheOtherSections() {
    // These keys are all outside the form's save list; one of them, dbSourceUserPassword, sits in
    // the Connections section, which the form also writes.
    QVERIFY(writeIniValue(m_ini, "Batch Settings", "Machine", "MK-01", m_prompt));
    QVERIFY(writeIniValue(m_ini, "Data File Loading", "ActiveFolder", "/srv/in", m_prompt));
    QVERIFY(writeIniValue(m_ini, "Connections", "dbSourceUserPassword", "s3cret", m_prompt));
    OptionsForm form(m_ini);
    form.load();
    // This change to a value outside the save list must not reach the file; the asserts below
    // expect the old "MK-01".
    form.values.batchTags.Machine = QStringLiteral("changed elsewhere");
    // SaveSettings is called directly here, with no device code set.
    QVERIFY(form.SaveSettings(m_prompt));
    QCOMPARE(readIniValue(m_ini, "Batch Settings", "Machine", {}), QStringLiteral("MK-01"));
    QCOMPARE(readIniValue(m_ini, "Data File Loading", "ActiveFolder", {}),
             QStringLiteral("/srv/in"));
    QCOMPARE(readIniValue(m_ini, "Connections", "dbSourceUserPassword", {}),
             QStringLiteral("s3cret"));
}

void TestOptionsForm::enablingRules_data() {
    QTest::addColumn<bool>("pollEnable");
    QTest::addColumn<bool>("ageEnable");
    QTest::addColumn<int>("machineOption");
    QTest::addColumn<int>("productOption");
    QTest::addColumn<int>("udf1Option");
    QTest::addColumn<int>("udf2Option");
    // Each row's expected text follows the names array in enablingRules. An option of 0 enables
    // that item's field control. A machine option of 1 enables "lock" in place of machineField. In
    // the mixed row, poll on gives pollRate, age off gives no maxAge, machine 1 gives lock,
    // product 0 gives product, udf1 1 gives nothing and udf2 0 gives udf2.
    QTest::addColumn<QString>("enabled"); // the enabled controls, in OptionsEnabling's order
    QTest::newRow("all by source field")
        << true << true << 0 << 0 << 0 << 0 << "pollRate maxAge machineField product udf1 udf2";
    QTest::newRow("selection mode, defaults") << false << false << 1 << 1 << 1 << 1 << "lock";
    QTest::newRow("mixed") << true << false << 1 << 0 << 1 << 0 << "pollRate lock product udf2";
}

void TestOptionsForm::enablingRules() {
    QFETCH(bool, pollEnable);
    QFETCH(bool, ageEnable);
    QFETCH(int, machineOption);
    QFETCH(int, productOption);
    QFETCH(int, udf1Option);
    QFETCH(int, udf2Option);
    QFETCH(QString, enabled);
    OptionsForm form(m_ini);
    form.values.collection.PollEnable = pollEnable;
    form.values.collection.AgeEnable = ageEnable;
    form.values.mapping.MachineOption = qint16(machineOption);
    form.values.mapping.ProductOption = qint16(productOption);
    form.values.mapping.UDF1Option = qint16(udf1Option);
    form.values.mapping.UDF2Option = qint16(udf2Option);
    // No load is called: the enabling state comes straight from the values set above.
    const OptionsEnabling rules = form.enablingState();
    QStringList on;
    // A fixed order here makes the joined text comparable with the data column.
    const std::pair<bool, const char*> names[] = {{rules.pollRate, "pollRate"},
                                                  {rules.maxAge, "maxAge"},
                                                  {rules.machineField, "machineField"},
                                                  {rules.machineLockAndOverride, "lock"},
                                                  {rules.productField, "product"},
                                                  {rules.udf1Field, "udf1"},
                                                  {rules.udf2Field, "udf2"}};
    for (const auto& [isOn, name] : names)
        if (isOn)
            on << QLatin1String(name);
    QCOMPARE(on.join(u' '), enabled);
}

// A whole entry is kept only if it is digits alone. Otherwise it becomes empty rather than being
// stripped to its digits, so "104a" gives "" and not "104". Spaces, a decimal point and an empty
// entry all give "".
void TestOptionsForm::itemCodesAreNumbersOnly_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("code") << "1042"
                          << "1042";
    QTest::newRow("letter typed") << "104a"
                                  << "";
    QTest::newRow("letter alone") << "x"
                                  << "";
    QTest::newRow("fraction") << "10.5"
                              << "";
    QTest::newRow("statement text") << "1 OR 1=1"
                                    << "";
}

void TestOptionsForm::itemCodesAreNumbersOnly() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QCOMPARE(OptionsForm::acceptItemCode(typed), kept);
}

void TestOptionsForm::sourceProbeByType_data() {
    QTest::addColumn<QString>("type");
    // The type matches without regard to case ("qtm"), but surrounding blanks are not trimmed ("
    // KC " gives no query). Empty and unknown types give no query.
    QTest::addColumn<QString>("probe"); // empty: the type must be assigned first
    QTest::newRow("SODIM") << "SODIM"
                           << "Select * from QualityTests";
    QTest::newRow("KC") << "KC"
                        << "Select * from SampleData";
    QTest::newRow("SNUS") << "SNUS"
                          << "Select * from SampleData";
    QTest::newRow("qtm, typed lower") << "qtm"
                                      << "Select * from SampleData";
    QTest::newRow("NEO") << "NEO"
                         << "Select * from ResultParamDefinition";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks around") << " KC "
                                   << "";
    QTest::newRow("unknown") << "XRAY"
                             << "";
}

void TestOptionsForm::sourceProbeByType() {
    QFETCH(QString, type);
    QFETCH(QString, probe);
    // value_or turns "no query" into an empty string, so a row expecting none compares with "".
    QCOMPARE(OptionsForm::sourceProbeQuery(type).value_or(QString()), probe);
}

// Runs these tests from an outside main, as this file defines none. qExec returns 0 only when
// every test passes.
int runOptionsFormTests(int argc, char** argv) {
    TestOptionsForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_optionsform.moc"
