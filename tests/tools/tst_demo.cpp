/*
 * Runs the demo seed program once into a temporary folder, then checks the result. Seeding again
 * must leave every file byte-identical and the ini closed to group and others. The ini must hold
 * the expected keys, and a sample written by the demo instrument must pass the relay's own
 * settings, scan, header and rod queries against the seeded target. Every test reads the folder
 * that initTestCase filled, so initTestCase must succeed first.
 */
#include "db/ConnectionParameters.h"
#include "db/Database.h"
#include "log/DiagnosticLogs.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "settings/SettingsLoader.h"
#include "source/SourceQueries.h"
#include "source/SourceType.h"

#include <QProcess>
#include <QtTest>

using namespace tqc;

namespace {

struct Run {
    // -1 stands for a crash or an abnormal exit, so it never matches a normal exit code.
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits without a timeout, then decodes both output streams in the local 8-bit encoding.
Run run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(-1);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

Run seed(const QString& folder) {
    QStringList arguments{folder};
    // The schema folder is passed on only when TQC_SCHEMA_DIR is set.
    const QString schemaDir = qEnvironmentVariable("TQC_SCHEMA_DIR");
    if (!schemaDir.isEmpty())
        arguments << QStringLiteral("--schema-dir") << schemaDir;
    return run(QStringLiteral(TQC_DEMO_SEED), arguments);
}

// Every file of the folder with its bytes.
QMap<QString, QByteArray> snapshot(const QDir& dir) {
    QMap<QString, QByteArray> files;
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files.insert(name, file.readAll());
    }
    return files;
}

} // namespace

class TestDemo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void seedAgainChangesNothing();
    void settingsKeys_data();
    void settingsKeys();
    void instrumentSampleIsScannedAndResolves();
    void instrumentRefusesMissingSource();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString iniPath() const { return path(QStringLiteral("TravenorQC.ini")); }

    QTemporaryDir m_temp;
    QDir m_dir;
};

void TestDemo::initTestCase() {
    QVERIFY(m_temp.isValid());
    m_dir.setPath(m_temp.filePath(QStringLiteral("demo"))); // missing: the seed creates it
    const Run first = seed(m_dir.path());
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    // A first seed reports three created files.
    QCOMPARE(first.out.count(QStringLiteral("created ")), 3);
}

void TestDemo::seedAgainChangesNothing() {
    // The snapshot maps each file name to its bytes, so any change to any file fails the
    // comparison below.
    const auto before = snapshot(m_dir);
    const Run again = seed(m_dir.path());
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QCOMPARE(again.out.count(QStringLiteral("kept ")), 3);
    QCOMPARE(again.out.count(QStringLiteral("created ")), 0);
    QCOMPARE(snapshot(m_dir), before);
    // Every group and other permission bit must be clear, so that only the owner can reach the
    // ini.
    const auto othersMay = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                           QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFile::permissions(iniPath()) & othersMay, QFile::Permissions());
}

void TestDemo::settingsKeys_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // The file keys must hold absolute paths inside the demo folder.
    const QList<std::array<QString, 3>> keys{
        {"Connections", "dbConnOption", "0"},
        {"Connections", "dbAdvFile", path("target.db")},
        {"Connections", "dbSourceFile", path("kc-source.db")},
        {"Data Mapping", "dbSourceType", "KC"},
        {"Data Mapping", "DeviceCode", "DEMO-01"},
        {"Data Mapping", "MachineOption", "0"},
        {"Data Mapping", "ProductOption", "1"},
        {"Data Mapping", "UDF1Option", "1"},
        {"Data Mapping", "UDF2Option", "1"},
        {"Data Mapping", "ValidationMode", "0"},
        {"Data Collection", "PollEnable", "1"},
        {"Data Collection", "PollRate", "10"},
        {"Data Collection", "ScanSamples", "5"},
        {"Data Collection", "AgeEnable", "1"},
        {"Data Collection", "MaxAge", "30"},
        {"Misc Settings", "DelayPoll", "3"},
        {"Misc Settings", "AutoMinimize", "0"},
        {"Misc Settings", "DebugWindow", "1"},
    };
    for (const auto& [section, key, value] : keys)
        QTest::newRow(qPrintable(key)) << section << key << value;
}

void TestDemo::settingsKeys() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    // "(missing)" as the default tells a missing key apart from an empty value.
    QCOMPARE(readIniValue(iniPath(), section, key, QStringLiteral("(missing)")), value);
}

// The relay's own view: its settings find the sample with the KC scan, the header names a seeded
// machine with a default product, and every active mapping row resolves to an item of the
// machine's product type and finds a number in each rod.
void TestDemo::instrumentSampleIsScannedAndResolves() {
    // Writes one sample into kc-source.db. --every 0 and --seed 1 are passed along to the
    // instrument.
    const Run instrument =
        run(QStringLiteral(TQC_DEMO_INSTRUMENT),
            {path("kc-source.db"), "--count", "1", "--every", "0", "--seed", "1"});
    QVERIFY2(instrument.exitCode == 0, qPrintable(instrument.err));
    QCOMPARE(instrument.out.count(QStringLiteral("  sample ")), 1); // one line per sample

    Settings settings;
    DiagnosticLogs logs;
    GetSettings(iniPath(), settings, logs);
    const auto type =
        sourceTypeNamed(settings.mapping.dbSourceType, settings.collection.ScanSamples);
    QVERIFY(type);
    Database source;
    Database target;
    QVERIFY2(source.open(sourceSpec(settings)), qPrintable(source.firstErrorText()));
    QVERIFY2(target.open(targetSpec(settings)), qPrintable(target.firstErrorText()));

    const SourceQuery scan = scanQuery(*type, source.dialect());
    const auto samples = source.query(scan.sql, scan.values);
    QVERIFY2(samples, qPrintable(source.firstErrorText()));
    QCOMPARE(samples->size(), 1);
    // The sample key is the scan row's KeyField value as an int, with an empty second part.
    const SampleKey key{samples->first().value(type->KeyField).toInt(), {}};
    const QDateTime time = dateTimeFromDb(samples->first().value(type->TimeField));
    QVERIFY(time.isValid());
    // The age must be non-negative and below MaxAge minutes, which is 1800 s for the seeded 30.
    const qint64 ageSeconds = time.secsTo(QDateTime::currentDateTime());
    QVERIFY(ageSeconds >= 0 &&
            ageSeconds < settings.collection.MaxAge * 60); // not skipped as too old

    const SourceQuery header = headerQuery(*type, source.dialect(), key, time);
    const auto headerRows = source.query(header.sql, header.values);
    QVERIFY(headerRows && headerRows->size() == 1);
    const QString machine = headerRows->first().value(settings.mapping.MachineField).toString();
    // The product type is found through the machine's product in the target.
    const auto productType = target.queryValue(
        QStringLiteral("SELECT m.kcProductType FROM xlutMachine m JOIN xlutProduct p "
                       "ON p.kcProduct = m.kcProduct WHERE m.kcMachine = ?"),
        {machine});
    QVERIFY2(productType && productType->isValid(), qPrintable(machine));

    const SourceQuery indv = indvQuery(*type, key);
    const auto rods = source.query(indv.sql, indv.values);
    QVERIFY(rods);
    // Each sample is expected to have 20 rods.
    QCOMPARE(rods->size(), 20);
    int activeRows = 0;
    // Each active row's Item needs an inspection item for this product type, and each rod must
    // hold a number in the row's field.
    for (const MapRow& row : settings.mapping.MapRows) {
        if (!row.isActive())
            continue;
        ++activeRows;
        const auto item =
            target.queryValue(QStringLiteral("SELECT kcInspItem FROM xlutInspItem WHERE "
                                             "kcInspItemLib = ? AND kcProductType = ?"),
                              {row.Item, *productType});
        QVERIFY2(item && item->isValid(), qPrintable(row.Field));
        for (const QSqlRecord& rod : *rods) {
            bool isNumber = false;
            rod.value(row.Field).toDouble(&isNumber);
            QVERIFY2(isNumber, qPrintable(row.Field));
        }
    }
    // The seeded mapping is expected to have four active rows.
    QCOMPARE(activeRows, 4);
}

// A missing source must end with exit code 1 and an error naming the path, and the instrument must
// not create the file.
void TestDemo::instrumentRefusesMissingSource() {
    const QString missing = path("absent.db");
    const Run instrument = run(QStringLiteral(TQC_DEMO_INSTRUMENT), {missing, "--count", "1"});
    QCOMPARE(instrument.exitCode, 1);
    QVERIFY2(instrument.err.contains(missing), qPrintable(instrument.err));
    QVERIFY(!QFile::exists(missing));
}

QTEST_GUILESS_MAIN(TestDemo)
#include "tst_demo.moc"
