/*
 * Builds a self-contained relay bench. The source is a KC SQLite file in a temporary directory
 * holding one sample. The target is built from the schema files, either as SQLite or as a fresh
 * PostgreSQL database, and gets lookup rows for machine M7, product P1 and items 1..6. Any failing
 * step records the first error through fail, and isReady reports it. createSource computes the
 * sample's values and per-item statistics once. addBacklog reuses those values for further
 * samples, and insertDirectly reuses them to write a save's rows by hand. relay drives the real
 * BatchSaver, and the destructor drops any PostgreSQL database this setup created.
 */
#include "RelayBenchSetup.h"

#include "batch/BatchStatistics.h"
#include "batch/IndividualValues.h"
#include "batch/ItemStatistics.h"
#include "db/RowInserter.h"
#include "db/SqlScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace tqc {

namespace {

// The order matters. The constructor maps column i to item i+1, and the source inserts bind the
// columns in this order.
const QStringList MeasureColumns{"Weight", "PD", "PDClosed", "FilterVent", "Size", "Ovality"};
const QDateTime SampleTime(QDate(2024, 3, 5), QTime(14, 22, 10));
const QDateTime Activation(QDate(2024, 1, 10), QTime(6, 0));

// If the file cannot be opened, the result is an empty string, and that empty script is passed to
// runSqlScript.
QString schema(const QString& relativePath) {
    QFile file(QDir(QStringLiteral(TQC_SCHEMA_DIR)).filePath(relativePath));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

RelayBenchSetup::RelayBenchSetup(Engine targetEngine, int rods)
    : m_rods(rods)
    , saver(settings, mapping, target, source, type, defaults, handled, events, logs, workstation,
            systemClock()) {
    type = *sourceTypeNamed(QStringLiteral("KC"), 5);
    settings.mapping.DeviceCode = QStringLiteral("BENCH");
    defaults.MachineActivation = Activation;
    defaults.DefaultProductDesc = QStringLiteral("King size");
    workstation = {QStringLiteral("bench"), QStringLiteral("bench")};
    // Every row is active ("-1") with factor "1" and maps measure column i to item i+1. For
    // example, row 2 maps PDClosed to item 3.
    for (int i = 0; i < Mappings; ++i) {
        ResolvedMapRow& row = mapping[std::size_t(i)];
        row.mapping.Active = QStringLiteral("-1");
        row.mapping.Field = MeasureColumns[i];
        row.mapping.Conv = QStringLiteral("1");
        row.mapping.Item = QString::number(i + 1);
        row.InspItem = i + 1;
    }
    // If either database fails, the constructor returns early with m_error already set, so no
    // lookup rows are attempted.
    if (!createSource() || !createTarget(targetEngine))
        return;
    // Machine M7 makes P1, of product type 3, whose items 1..6 are library items 1..6.
    if (!target.exec(QStringLiteral("INSERT INTO xlutProduct (kcProduct, kcProfile, kcProductType) "
                                    "VALUES ('P1', 42, 3)")) ||
        !target.exec(QStringLiteral("INSERT INTO xlutMachine (kcMachine, kcProduct, "
                                    "kcProductType, dtActivation) VALUES ('M7', 'P1', 3, ?)"),
                     {Activation}))
        fail(QStringLiteral("product"), target);
    // strFormat "0.000" matches the ValueFormat that createSource applies to every value.
    for (int item = 1; item <= Mappings; ++item)
        if (!target.exec(QStringLiteral("INSERT INTO xlutInspItem (kcInspItem, strFormat, "
                                        "kcInspItemLib, kcProductType) VALUES (?, ?, ?, 3)"),
                         {item, QStringLiteral("0.000"), item}))
            fail(QStringLiteral("items"), target);
}

// The target connection is closed before the drop. The DROP runs from a separate connection to the
// server's postgres database, and only when createTarget recorded a database name. If that
// connection fails, the database is left in place.
RelayBenchSetup::~RelayBenchSetup() {
    target.close();
    if (m_pgDatabase.isEmpty())
        return;
    Database server;
    if (server.open(*postgresSpec(QStringLiteral("postgres"))))
        server.exec(
            QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_pgDatabase));
}

// A non-empty TQC_PG_HOST is the only test. Port and user are read later without checks.
bool RelayBenchSetup::postgresConfigured() {
    return !qEnvironmentVariableIsEmpty("TQC_PG_HOST");
}

std::optional<ConnectionParameters> RelayBenchSetup::postgresSpec(const QString& database) const {
    if (!postgresConfigured())
        return std::nullopt;
    ConnectionParameters spec;
    spec.driver = QStringLiteral("QPSQL");
    spec.engine = Engine::Postgres;
    spec.host = qEnvironmentVariable("TQC_PG_HOST");
    // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number.
    spec.port = qEnvironmentVariableIntValue("TQC_PG_PORT");
    spec.user = qEnvironmentVariable("TQC_PG_USER");
    spec.databaseName = database;
    return spec;
}

// Only the first error is kept, so a later failure cannot replace the cause. The method always
// returns false so callers can write `ok || fail(...)`.
bool RelayBenchSetup::fail(const QString& what, const Database& db) {
    if (m_error.isEmpty())
        m_error = what + QStringLiteral(": ") + db.firstErrorText();
    return false;
}

bool RelayBenchSetup::createSource() {
    ConnectionParameters spec;
    spec.databaseName = m_dir.filePath(QStringLiteral("source.db"));
    spec.createSqliteFile = true;
    if (!source.open(spec) || !runSqlScript(source, schema(QStringLiteral("source/kc.sql"))) ||
        !source.exec(QStringLiteral("INSERT INTO SampleData (SampleNumber, Time) VALUES (1, ?)"),
                     {SampleTime}))
        return fail(QStringLiteral("source"), source);
    const QString insert = QStringLiteral("INSERT INTO RodData (SampleNumber, Rod, %1) "
                                          "VALUES (1, ?, ?, ?, ?, ?, ?, ?)")
                               .arg(MeasureColumns.join(QStringLiteral(", ")));
    const ValueFormat format(QStringLiteral("0.000"));
    QList<QList<double>> columns(Mappings);
    // The value for rod r and column c is 0.7 + 0.0113·r + 1.7·c before formatting. For rod 2,
    // column 1 that is 2.4226. m_values is filled rod by rod, so 20 rods give 120 values.
    for (int rod = 1; rod <= m_rods; ++rod) {
        QVariantList values{rod};
        for (int column = 0; column < Mappings; ++column) {
            m_values << format.format(0.7 + rod * 0.0113 + column * 1.7).number;
            columns[column] << m_values.last();
            values << m_values.last();
        }
        if (!source.exec(insert, values))
            return fail(QStringLiteral("source"), source);
    }
    // Statistics are computed from the formatted values, so they describe exactly what was stored.
    // They are kept in the order that insertDirectly appends after the batch key and item number.
    for (const QList<double>& column : columns) {
        const ItemStatistics s = computeItemStatistics(column, format);
        m_statRows.append({s.Minimum.number, s.Maximum.number, s.Mean.number, s.SD.number,
                           s.CoV.number, s.Rng.number, s.intSize});
    }
    return true;
}

bool RelayBenchSetup::createTarget(Engine engine) {
    if (engine == Engine::Sqlite) {
        ConnectionParameters spec;
        spec.databaseName = m_dir.filePath(QStringLiteral("target.db"));
        spec.createSqliteFile = true;
        return (target.open(spec) &&
                runSqlScript(target, schema(QStringLiteral("target/sqlite.sql")))) ||
               fail(QStringLiteral("SQLite target"), target);
    }
    const auto server = postgresSpec(QStringLiteral("postgres"));
    if (!server) {
        m_error = QStringLiteral("TQC_PG_HOST is not set");
        return false;
    }
    // The process id in the name keeps benches running at the same time on one server in separate
    // databases.
    const QString name = QStringLiteral("tqc_bench_%1").arg(QCoreApplication::applicationPid());
    Database maintenance;
    if (!maintenance.open(*server) ||
        !maintenance.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name)))
        return fail(QStringLiteral("PostgreSQL server"), maintenance);
    // The name is recorded only after CREATE DATABASE succeeds, so the destructor never drops a
    // database this process did not make.
    m_pgDatabase = name;
    return (target.open(*postgresSpec(name)) &&
            runSqlScript(target, schema(QStringLiteral("target/postgresql.sql")))) ||
           fail(QStringLiteral("PostgreSQL target"), target);
}

// All samples go into one source transaction. Sample s gets key m_nextKey and the time newest −
// spacing·(count−1−s). With count 3 and spacing 10, the times are newest−20 s, newest−10 s and
// newest.
bool RelayBenchSetup::addBacklog(int count, const QDateTime& newest, int spacingSeconds) {
    const QString insert = QStringLiteral("INSERT INTO RodData (SampleNumber, Rod, %1) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                               .arg(MeasureColumns.join(QStringLiteral(", ")));
    if (!source.begin())
        return fail(QStringLiteral("backlog"), source);
    for (int sample = 0; sample < count; ++sample) {
        const qint32 key = m_nextKey++;
        if (!source.exec(
                QStringLiteral("INSERT INTO SampleData (SampleNumber, Time) VALUES (?, ?)"),
                {key, newest.addSecs(-qint64(spacingSeconds) * (count - 1 - sample))}))
            return fail(QStringLiteral("backlog"), source);
        // Each backlog sample repeats the first sample's values for rods 1..SampleRods, so every
        // save stores the same figures.
        for (int rod = 1; rod <= SampleRods; ++rod) {
            QVariantList values{key, rod};
            for (int column = 0; column < Mappings; ++column)
                values << m_values[(rod - 1) * Mappings + column];
            if (!source.exec(insert, values))
                return fail(QStringLiteral("backlog"), source);
        }
    }
    return source.commit() || fail(QStringLiteral("backlog"), source);
}

// Batches are dated 600·n seconds after midnight on 5 March, where n counts earlier calls. The
// third call is dated 00:20.
SaveOutcome RelayBenchSetup::relay() {
    // A sample every ten minutes, as on a line: runs grow to a day's batches, not without bound.
    const QDateTime first(QDate(2024, 3, 5), QTime(0, 0));
    BatchRecord batch;
    batch.SourceID = 1;
    batch.dtBatchDate = dateTimeToDb(first.addSecs(600 * m_relayed++));
    batch.kcMachine = QStringLiteral("M7");
    batch.kcProduct = QStringLiteral("P1");
    return saver.SaveNewBatch(batch);
}

bool RelayBenchSetup::insertDirectly(Floor floor) {
    // Floor keys count down from -1, so they stay apart from the positive keys that saves receive.
    const qint32 key = --m_floorKey;
    const QDateTime stamp = QDateTime::currentDateTime();
    if (!target.begin())
        return false;
    bool inserted = true;
    {
        if (floor == Floor::AllRows) {
            // A day of its own for each floor run (the relay's runs start on the sample's day
            // and go forward): a run is unique by machine, day and activation.
            const QDate day = SampleTime.date().addDays(key);
            inserted =
                target.exec(
                    QStringLiteral("INSERT INTO xdatMachineRun (kcRun, kcMachine, dtRunDate, "
                                   "dtRepDate, dtActivation, kcProduct, strProductDesc, "
                                   "kcProfile, kcUDF1, kcUDF2, intSamples, dtLast, dtUpdated, "
                                   "strSource) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {key, "M7", QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(0, 0, 1)),
                     Activation, "P1", "King size", 42, "", "", 1, SampleTime, stamp, "BENCH"}) &&
                target.exec(QStringLiteral(
                                "INSERT INTO xdatInspBatch (kcInspBatch, dtBatchDate, "
                                "kcMachine, kcProduct, kcDevice, kcUDF1, kcUDF2, intSourceID, "
                                "dtUpdated, dtActivation, ExType, kcRun, kcProfile, "
                                "intBatchSize) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?)"),
                            {key, SampleTime, "M7", "P1", "BENCH", "", "", 1, stamp, Activation,
                             key, 42, m_rods});
        }
        // One value row is added per rod and item, as (key, item, rod, value). The first failed
        // add or flush sets inserted to false and stops the loops.
        RowInserter value(target, indvRowShape());
        for (int rod = 0; inserted && rod < m_rods; ++rod)
            for (int item = 0; inserted && item < Mappings; ++item)
                inserted = value.add({key, item + 1, rod + 1, m_values[rod * Mappings + item]});
        inserted = inserted && value.flush();
        if (floor == Floor::AllRows) {
            RowInserter stat(target, statRowShape());
            for (int item = 0; inserted && item < Mappings; ++item)
                inserted = stat.add(QVariantList{key, item + 1} + m_statRows[item]);
            inserted = inserted && stat.flush();
        }
    }
    // Either every row commits, or the rollback leaves the target as it was before the call.
    if (inserted && target.commit())
        return true;
    target.rollback();
    return false;
}

} // namespace tqc
