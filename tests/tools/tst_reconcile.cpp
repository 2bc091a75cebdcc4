/*
 * Tests the reconciliation that matches a source's samples against the batches the relay wrote
 * into the target. It is tested both through the `reconcile` call and through the admin tool run
 * as a separate process. Each test builds a Site, which holds a source fixture, a target fixture
 * and settings pointing at both. It then adds samples to the source, and batches, values or audit
 * rows to the target by direct inserts. Finally it reconciles and checks the per-sample verdicts,
 * the report text, the value comparison or the tool's exit status. The tool tests first save the
 * Site's settings into a temporary folder, and they count rows before and after to show the tool
 * wrote nothing.
 */
#include "PgTestDatabase.h"
#include "ReconcileCommand.h"
#include "ReconcileReport.h"
#include "Reconciler.h"
#include "ScriptedPrompt.h"
#include "SourceFixture.h"
#include "TargetFixture.h"
#include "settings/SettingKeys.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLoader.h"

#include <QProcess>
#include <QtTest>

using namespace tqc;

// Lets QTest::addColumn and QFETCH carry an Engine as a data column.
Q_DECLARE_METATYPE(tqc::Engine)

namespace {

// Device code set in the mapping and written into every batch addBatch makes; the extra batch
// inserted with 'OTHER' must not be counted for this device.
const QString Device = QStringLiteral("DEV1");

// The source and target of one reconciliation, with the relay's settings pointing at them: a
// machine M1 with its product, a machine M2 without one, and the KC weight mapped to item 101.
struct Site {
    // The two fixtures are built first, and only then are settings aimed at them. `ready` ends the
    // && chain at the first failed step, so it is true only when both fixtures are ready and every
    // target row was added. Each test must check it before use. M2 is added without a product, and
    // item 101 lies in item library 10 with format "0.00". With MaxAge 30, the 120-minute-old case
    // in everyOutcomeIsTold is held as too old while the 10-minute one is judged normally.
    explicit Site(const QString& type, Engine engine = Engine::Sqlite)
        : source(type)
        , target(engine) {
        target.useAsTarget(settings);
        source.useAsSource(settings);
        settings.mapping.DeviceCode = Device;
        settings.mapping.MachineOption = 0;
        settings.mapping.MachineField =
            type == QLatin1String("NEO") ? QStringLiteral("MakerName") : QStringLiteral("Machine");
        settings.collection.AgeEnable = true;
        settings.collection.MaxAge = 30;
        ready = source.isReady() && target.isReady() && target.addProductType(1) &&
                target.addProduct(QStringLiteral("P1"), 1) &&
                target.addMachine(
                    {.kcMachine = QStringLiteral("M1"), .kcProduct = QStringLiteral("P1")}) &&
                target.addMachine({.kcMachine = QStringLiteral("M2")}) &&
                target.addInspItemLib(10) && target.addInspItem(101, 10, 1, "0.00");
    }

    // One sample of the site's type made by `machine`, with the weights of its rows.
    std::optional<SampleKey> addSample(qint32 number, const QDateTime& time, const QString& machine,
                                       const QList<double>& weights = {}, bool taken = false) {
        // NEO rows name the weight column IndividualWeight, every other type Weight; each weight
        // becomes one row.
        const QString type = source.type();
        QList<Columns> rows;
        for (const double weight : weights)
            rows << Columns{{type == QLatin1String("NEO") ? QStringLiteral("IndividualWeight")
                                                          : QStringLiteral("Weight"),
                             weight}};
        const Columns header{{QStringLiteral("Machine"), machine}};
        SampleKey key;
        key.SourceID = number;
        bool added = false;
        // Each type is added its own way. SODIM gets one empty row when no weights are given, and
        // it is the only type that receives `taken`. NEO is keyed by the text "B<number>" with
        // SourceID 0. The remaining types (QTM and SNUS in the data rows) ignore `number` and take
        // the id the fixture returns, 0 if none.
        if (type == QLatin1String("SODIM")) {
            added = source.addSodimSample(number, time, header,
                                          rows.isEmpty() ? QList<Columns>{{}} : rows, taken);
        } else if (type == QLatin1String("KC")) {
            added = source.addKcSample(number, time, header, rows);
        } else if (type == QLatin1String("NEO")) {
            key = {0, QStringLiteral("B%1").arg(number)};
            added = source.addNeoBatch(key.AltSourceID, time, machine, rows);
        } else {
            const auto id = source.addLoadedSample(time, header, rows);
            added = id.has_value();
            key.SourceID = id.value_or(0);
        }
        if (!added)
            return std::nullopt;
        return key;
    }

    // A batch of the sample as the relay writes it (a text key is not kept in the batch).
    std::optional<qint32> addBatch(const SampleKey& key, const QDateTime& time, int exType = 0) {
        // A numbered sample's SourceID goes into intSourceID, while a text-keyed sample gets the
        // same fixed integer whatever its key.
        const QVariant sourceId = key.AltSourceID.isEmpty() ? QVariant(key.SourceID) : 93000;
        // Every batch is written for machine M1, product P1 and this Device, whatever the sample's
        // machine; the generated kcInspBatch is returned, or nothing if the insert fails.
        const auto id = target.db().insertReturningKey(
            QStringLiteral("xdatInspBatch"),
            {"dtBatchDate", "kcMachine", "kcProduct", "kcDevice", "intSourceID", "ExType"},
            {time, QStringLiteral("M1"), QStringLiteral("P1"), Device, sourceId, exType},
            QStringLiteral("kcInspBatch"));
        if (!id)
            return std::nullopt;
        return qint32(*id);
    }

    // Writes one xlogStartup row naming a batch, with details text carrying machine, product,
    // Device and the exceeded validation parameter; everyOutcomeIsTold writes it for batch 4711
    // with no batch added for that sample and expects that verdict's batches to be exactly {4711}.
    bool addDeletionAudit(qint32 batch, const QDateTime& when) {
        return target.db().exec(
            QStringLiteral("INSERT INTO xlogStartup (dtDateTime, strLevel, kcInspBatch, "
                           "strDetails) VALUES (?, ?, ?, ?)"),
            {when, QStringLiteral("Travenor QC (auto)"), batch,
             QStringLiteral("Machine: M1Product: P1Device: %1    Validation Parameters Exceeded: "
                            " Weight(Avg > 0.95)")
                 .arg(Device)});
    }

    // Inserts one xdatInspBatchIndv row per value, counting from 1, then one xdatInspBatchStat
    // row; `statistics` must hold seven values in the order Minimum, Maximum, Mean, SD, CoV, Rng,
    // intSize. The first failed insert returns false and leaves earlier rows in place.
    bool addValues(qint32 batch, const QList<double>& values, const QVariantList& statistics) {
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (!target.db().exec(QStringLiteral("INSERT INTO xdatInspBatchIndv (kcInspBatch, "
                                                 "kcInspItem, InspCounter, InspValue) VALUES (?, "
                                                 "101, ?, ?)"),
                                  {batch, int(i + 1), values[i]}))
                return false;
        }
        return target.db().exec(
            QStringLiteral("INSERT INTO xdatInspBatchStat (kcInspBatch, kcInspItem, Minimum, "
                           "Maximum, Mean, SD, CoV, Rng, intSize) VALUES (?, 101, ?, ?, ?, ?, ?, "
                           "?, ?)"),
            QVariantList{batch} + statistics);
    }

    // Opens both databases through openForReading and gives nothing if either fails to open.
    // `values` switches on the comparison of stored values. A failed reconcile logs its error
    // text, and the empty result still fails the caller's QVERIFY.
    std::optional<Reconciliation> reconcileFrom(const QDateTime& from, const QDateTime& now,
                                                bool values = false) {
        Database sourceDb;
        Database targetDb;
        QString error;
        if (!openForReading(sourceDb, source.spec()) || !openForReading(targetDb, target.spec()))
            return std::nullopt;
        auto result = reconcile(sourceDb, targetDb, settings, {from, now, {}, values, {}}, error);
        if (!result)
            qWarning("%s", qPrintable(error));
        return result;
    }

    SourceFixture source;
    TargetFixture target;
    Settings settings;
    bool ready = false;
};

// Drops the milliseconds, e.g. 12:00:00.734 becomes 12:00:00, so every time written and every
// window bound is a whole second.
QDateTime thisSecond() {
    const QDateTime now = QDateTime::currentDateTime();
    return now.addMSecs(-now.time().msec());
}

// Sums COUNT(*) over the given tables.
int rowCount(Database& db, const QStringList& tables) {
    int rows = 0;
    for (const QString& table : tables)
        rows += db.queryValue(QStringLiteral("SELECT COUNT(*) FROM ") + table)->toInt();
    return rows;
}

struct ToolRun {
    int status = -1;
    QString out;
};

// Runs the TQC_ADMIN executable, waiting up to 120 seconds. A run that does not exit normally
// reports status -1. The output is stdout followed by stderr, so tests can search both at once.
ToolRun runTool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral(TQC_ADMIN), arguments);
    tool.waitForFinished(120000);
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError())};
}

// Saves the connections, data mapping and data collection keys into the folder's settings file,
// stopping at the first section that fails to save.
bool writeSettingsFile(const QString& folder, const Settings& settings) {
    ScriptedPrompt prompt;
    const QString path = settingsFilePath(folder);
    for (const char* section : {SectionConnections, SectionDataMapping, SectionDataCollection}) {
        if (!saveSettingKeys(path, settings, settingKeysOf(QString::fromLatin1(section)), prompt))
            return false;
    }
    return true;
}

} // namespace

class TestReconcile : public QObject {
    Q_OBJECT
private slots:
    void everyOutcomeIsTold_data();
    void everyOutcomeIsTold();
    void valuesThatDifferWithinTheFormatAreReported();
    void readsWithoutWritingAndSaysSoInItsStatus_data();
    void readsWithoutWritingAndSaysSoInItsStatus();
};

// Five source types on both engines: ten rows.
void TestReconcile::everyOutcomeIsTold_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<Engine>("engine");
    for (const char* type : {"SODIM", "KC", "QTM", "NEO", "SNUS"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, sqlite").arg(QLatin1String(type))))
            << QString::fromLatin1(type) << Engine::Sqlite;
        QTest::newRow(qPrintable(QStringLiteral("%1, postgresql").arg(QLatin1String(type))))
            << QString::fromLatin1(type) << Engine::Postgres;
    }
}

void TestReconcile::everyOutcomeIsTold() {
    QFETCH(QString, type);
    QFETCH(Engine, engine);
    if (engine == Engine::Postgres)
        TQC_REQUIRE_PG();
    Site site(type, engine);
    QVERIFY2(site.ready, qPrintable(site.source.error() + site.target.error()));
    const QDateTime now = thisSecond();
    const auto minutesAgo = [&now](int minutes) { return now.addSecs(-60 * minutes); };

    struct Case {
        QDateTime time;
        QString machine;
        QString outcome;
    };
    // Cases run oldest first, and the verdicts must come back in this order, one per case. The
    // future sample is two hours after `now`, the window's end. M9 has no machine row in the
    // target, and M2 has one without a product.
    const QList<Case> cases{
        {minutesAgo(120), "M1", "held: older than the age limit"},
        {minutesAgo(10), "M1", "relayed once"},
        {minutesAgo(9), "M1", "missing"},
        {minutesAgo(8), "M1", "relayed more than once"},
        {minutesAgo(7), "M1", "deleted by validation"},
        {minutesAgo(6), "M1", "excluded"},
        {minutesAgo(5), "M9", "held: no machine yet"},
        {minutesAgo(4), "M2", "held: data refused"},
        {now.addSecs(7200), "M1", "held: in the future"},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Only relayed-once, relayed-more and excluded samples are marked taken and get a batch.
        // The excluded one's batch has ExType 1, and relayed-more gets a second batch. Missing,
        // deleted and held samples get none, and samples are numbered 100 upward.
        const bool relayed = c.outcome == QLatin1String("relayed once") ||
                             c.outcome.startsWith(QLatin1String("relayed more")) ||
                             c.outcome == QLatin1String("excluded");
        const auto key = site.addSample(qint32(100 + i), c.time, c.machine, {}, relayed);
        QVERIFY2(key, qPrintable(site.source.error()));
        if (relayed)
            QVERIFY(site.addBatch(*key, c.time, c.outcome == QLatin1String("excluded") ? 1 : 0));
        if (c.outcome.startsWith(QLatin1String("relayed more")))
            QVERIFY(site.addBatch(*key, c.time));
        if (c.outcome == QLatin1String("deleted by validation"))
            QVERIFY(site.addDeletionAudit(4711, c.time.addSecs(12)));
    }
    // Another device's batch of the missing sample's second is not this device's.
    QVERIFY(site.target.db().exec(
        QStringLiteral("INSERT INTO xdatInspBatch (dtBatchDate, kcDevice) VALUES (?, 'OTHER')"),
        {minutesAgo(9)}));

    // The window starts three hours back, so the 120-minute-old sample lies inside it and must be
    // held for its age rather than left out.
    const auto reconciliation = site.reconcileFrom(now.addSecs(-3 * 3600), now);
    QVERIFY(reconciliation);
    QStringList outcomes;
    for (const SampleVerdict& verdict : reconciliation->samples)
        outcomes << outcomeText(verdict);
    QStringList expected;
    for (const Case& c : cases)
        expected << c.outcome;
    QCOMPARE(outcomes, expected);
    // Index 3 is the twice-relayed sample, with both its batches; index 4 is the deleted one,
    // whose batch comes from the audit row.
    QCOMPARE(reconciliation->samples.at(3).batches.size(), 2);
    QCOMPARE(reconciliation->samples.at(4).batches, QList<qint32>{4711});

    const QString report = reconcileReportText(*reconciliation);
    QVERIFY2(report.contains(QStringLiteral("Wrong (2):")), qPrintable(report));
    // Held (4) counts the four cases whose outcome starts with "held".
    QVERIFY2(report.contains(QStringLiteral("Held (4):")), qPrintable(report));
}

void TestReconcile::valuesThatDifferWithinTheFormatAreReported() {
    Site site(QStringLiteral("KC"));
    QVERIFY2(site.ready, qPrintable(site.source.error() + site.target.error()));
    // The first mapping row sends Weight to item library 10 with Conv 10, so source weight 1.03 is
    // stored as 10.30.
    MapRow& weight = site.settings.mapping.MapRows[0];
    weight.Active = QStringLiteral("-1");
    weight.Field = QStringLiteral("Weight");
    weight.Item = QStringLiteral("10");
    weight.Conv = QStringLiteral("10");
    const QDateTime now = thisSecond();
    // Converted and rounded as the relay stores them: 10.10, 10.30, 10.20.
    const QList<double> source{1.01004, 1.03, 1.02};
    const QVariantList statistics{10.10, 10.30, 10.20, 0.10, 0.98, 0.20, 3};
    const QDateTime first = now.addSecs(-120);
    const QDateTime second = now.addSecs(-60);
    QVERIFY(site.addSample(1, first, QStringLiteral("M1"), source));
    QVERIFY(site.addSample(2, second, QStringLiteral("M1"), source));
    const auto same = site.addBatch({1, {}}, first);
    const auto different = site.addBatch({2, {}}, second);
    QVERIFY(same && different);
    // Both batches get the same statistics; only the individual values differ. The second stores
    // 10.31 in row 2 where the source gives 10.3, so its detail names item 101 row 2. In the
    // first, 10.1004 and 10.10 agree within the "0.00" format, so it is not reported.
    QVERIFY(site.addValues(*same, {10.10, 10.30, 10.20}, statistics));
    QVERIFY(site.addValues(*different, {10.10, 10.31, 10.20}, statistics));

    // A ten-minute window covers both samples, made two and one minutes ago; `true` requests the
    // value comparison.
    const auto reconciliation = site.reconcileFrom(now.addSecs(-600), now, true);
    QVERIFY(reconciliation);
    QCOMPARE(reconciliation->samples.size(), 2);
    const SampleVerdict& kept = reconciliation->samples.at(0);
    QVERIFY2(kept.valuesCompared && !kept.valuesDiffer, qPrintable(kept.detail));
    const SampleVerdict& changed = reconciliation->samples.at(1);
    QVERIFY(changed.valuesCompared && changed.valuesDiffer);
    QCOMPARE(changed.detail, QStringLiteral("item 101 row 2: source 10.3, stored 10.31"));
}

void TestReconcile::readsWithoutWritingAndSaysSoInItsStatus_data() {
    QTest::addColumn<Engine>("engine");
    QTest::newRow("sqlite") << Engine::Sqlite;
    QTest::newRow("postgresql") << Engine::Postgres;
}

void TestReconcile::readsWithoutWritingAndSaysSoInItsStatus() {
    QFETCH(Engine, engine);
    if (engine == Engine::Postgres)
        TQC_REQUIRE_PG();
    Site site(QStringLiteral("KC"), engine);
    QVERIFY2(site.ready, qPrintable(site.source.error() + site.target.error()));
    const QDateTime now = thisSecond();
    QVERIFY(site.addSample(1, now.addSecs(-300), QStringLiteral("M1")));
    QVERIFY(site.addBatch({1, {}}, now.addSecs(-300)));
    QTemporaryDir folder;
    QVERIFY(writeSettingsFile(folder.path(), site.settings));
    const QString csvPath = QDir(folder.path()).filePath(QStringLiteral("samples.csv"));

    const QStringList targetTables{"xdatInspBatch",  "xdatInspBatchIndv", "xdatInspBatchStat",
                                   "xdatMachineRun", "xlogStartup",       "xlogAppStatus"};
    const QStringList sourceTables{"SampleData", "RodData"};
    // Counts taken before any tool run, to show at the end that the tool changed nothing.
    const int targetRows = rowCount(site.target.db(), targetTables);
    const int sourceRows = rowCount(site.source.db(), sourceTables);

    // The one sample has its batch, so the tool exits 0.
    const ToolRun allThere = runTool({"--folder", folder.path(), "reconcile", "--csv", csvPath});
    QVERIFY2(allThere.status == 0, qPrintable(allThere.out));
    // Sample 2 has no batch, so this run exits 1 and lists it as missing.
    QVERIFY(site.addSample(2, now.addSecs(-240), QStringLiteral("M1")));
    const ToolRun oneMissing = runTool(
        {"--folder", folder.path(), "reconcile", "--days", "2", "--values", "--csv", csvPath});
    QVERIFY2(oneMissing.status == 1, qPrintable(oneMissing.out));
    QVERIFY2(oneMissing.out.contains(QStringLiteral("sample 2  missing")),
             qPrintable(oneMissing.out));
    QFile csv(csvPath);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // The CSV written by the second run holds three newline characters for the window's two
    // samples.
    QCOMPARE(csv.readAll().count('\n'), 3);
    // A window of zero days gives status 2.
    QCOMPARE(runTool({"--folder", folder.path(), "reconcile", "--days", "0"}).status, 2);
    QCOMPARE(rowCount(site.target.db(), targetTables), targetRows);
    // The source grew only by sample 2, added by the test itself.
    QCOMPARE(rowCount(site.source.db(), sourceTables), sourceRows + 1);

    // The connections it reads through refuse every write.
    Database reading;
    QVERIFY2(openForReading(reading, site.target.spec()), qPrintable(reading.firstErrorText()));
    // On PostgreSQL the session itself reports read-only; on both engines the insert must fail.
    if (engine == Engine::Postgres)
        QCOMPARE(reading.queryValue(QStringLiteral("SHOW transaction_read_only"))->toString(),
                 QStringLiteral("on"));
    QVERIFY(!reading.exec(QStringLiteral("INSERT INTO xlutDevice (kcDevice) VALUES ('X')")));
    reading.close();

    // Pointing the source file at a path that does not exist makes the tool exit 3.
    site.settings.connections.dbSourceFile += QStringLiteral(".gone");
    QVERIFY(writeSettingsFile(folder.path(), site.settings));
    QCOMPARE(runTool({"--folder", folder.path(), "reconcile"}).status, 3);
}

QTEST_GUILESS_MAIN(TestReconcile)
#include "tst_reconcile.moc"
