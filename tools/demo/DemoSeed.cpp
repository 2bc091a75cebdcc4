/*
 * Turns a folder into a demo made of three files: the target database, the KC source database and
 * the settings file. seedDemoFolder goes through them in a fixed order, skips any path that
 * already exists and stops at the first failure. Each file is built by a lambda into a ".part"
 * file, and buildInPlace renames it into place. targetRows and settingsEntries both derive their
 * rows from the DemoLayout constants, so the target's inspection items and the settings' mapping
 * rows describe the same relayed measures. The settings carry the absolute paths of both
 * databases, which are worked out before any file is built.
 */
#include "DemoSeed.h"

#include "CreateDatabase.h"
#include "DemoLayout.h"
#include "db/Database.h"
#include "settings/IniFile.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace tqc::demo {

namespace {

// Builds a file under a temporary name and renames it into place: a run that is interrupted
// leaves no half-made file that the next run would keep. Returns the reason it failed, or "".
QString buildInPlace(const QString& path, const std::function<QString(const QString&)>& build) {
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part); // left by an interrupted run
    QString error = build(part);
    // The rename happens only after a successful build. A failed rename becomes the error, and the
    // partial file is then deleted just as after a failed build.
    if (error.isEmpty() && !QFile::rename(part, path))
        error = QStringLiteral("cannot move %1 into place as %2").arg(part, path);
    if (!error.isEmpty())
        QFile::remove(part);
    return error;
}

struct SeedRow {
    QString table;
    QStringList columns;
    QVariantList values;
};

// The fixed rows come first, and each look-up row is listed before the rows that name it (product
// type before product, product before machine). Then come two rows per relayed measure, so the
// four measures with a library code give 6 + 8 = 14 inserts.
QList<SeedRow> targetRows(const QDateTime& activation) {
    QList<SeedRow> rows{
        {"xcftSystem", {"ynLogStartup", "intSyncTol"}, {1, 60}},
        {"xlutProductType",
         {"kcProductType", "strProductTypeDesc"},
         {ProductType, ProductTypeDesc}},
        {"xlutProduct",
         {"kcProduct", "kcProductType", "strProductDesc", "kcProfile"},
         {Product, ProductType, ProductDesc, Profile}},
        {"xlutMachineType",
         {"kcMachineType", "strMachineTypeDesc"},
         {MachineType, MachineTypeDesc}},
        {"xlutMachine",
         {"kcMachine", "kcMachineType", "strMachineDesc", "kcProduct", "kcUDF1", "kcUDF2",
          "kcProductType", "dtActivation"},
         {Machine, MachineType, MachineDesc, Product, UDF1, UDF2, ProductType, activation}},
        {"xlutDevice", {"kcDevice", "strDeviceDesc"}, {DeviceCode, "Demo KC station"}},
    };
    for (const Measure& measure : Measures) {
        // PDClosed and Ovality have library 0, so they get no inspection rows.
        if (measure.library == 0)
            continue;
        rows.append({"xlutInspItemLib",
                     {"kcInspItemLib", "strInspItemDesc"},
                     {measure.library, measure.desc}});
        rows.append(
            {"xlutInspItem",
             {"kcInspItem", "strInspItemDesc", "kcInspItemLib", "kcProductType", "strFormat"},
             {measure.inspItem, measure.desc, measure.library, ProductType, measure.format}});
    }
    return rows;
}

// All rows go into one transaction. The first insert that fails is reported with its table name
// and undoes every row, so buildInPlace then discards the partial file.
QString seedTarget(const QString& path) {
    ConnectionParameters spec;
    spec.databaseName = path;
    Database db;
    if (!db.open(spec) || !db.begin())
        return db.firstErrorText();
    // The machine counts as activated when its demo began.
    for (const SeedRow& row : targetRows(QDateTime::currentDateTime())) {
        const QString marks = QStringList(row.columns.size(), QStringLiteral("?")).join(", ");
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(row.table, row.columns.join(QStringLiteral(", ")), marks);
        if (!db.exec(sql, row.values)) {
            const QString error = row.table + QStringLiteral(": ") + db.firstErrorText();
            db.rollback();
            return error;
        }
    }
    return db.commit() ? QString() : db.firstErrorText();
}

QList<IniEntry> settingsEntries(const QString& targetPath, const QString& sourcePath) {
    QList<IniEntry> entries{
        {SectionConnections, "dbConnOption", "0"},
        {SectionConnections, "dbAdvFile", targetPath},
        {SectionConnections, "dbSourceConnOption", "0"},
        {SectionConnections, "dbSourceFile", sourcePath},
        {SectionDataMapping, "dbSourceType", SourceType},
        {SectionDataMapping, "DeviceCode", DeviceCode},
        {SectionDataMapping, "MachineOption", "0"},
        {SectionDataMapping, "MachineField", MachineColumn},
        {SectionDataMapping, "ProductOption", "1"},
        {SectionDataMapping, "UDF1Option", "1"},
        {SectionDataMapping, "UDF2Option", "1"},
    };
    int row = 0;
    for (const Measure& measure : Measures) {
        if (measure.library == 0)
            continue;
        // The mapping rows are numbered only over relayed measures. Weight gives 1Active,
        // 1Field=Weight, 1Item=1, 1Conv and 1Desc, and FilterVent gets the keys starting with 4.
        const QString n = QString::number(++row);
        entries.append({SectionDataMapping, n + "Active", "-1"});
        entries.append({SectionDataMapping, n + "Field", measure.column});
        entries.append({SectionDataMapping, n + "Item", QString::number(measure.library)});
        entries.append({SectionDataMapping, n + "Conv", "1"});
        entries.append({SectionDataMapping, n + "Desc", measure.desc});
    }
    entries.append({
        {SectionDataMapping, "ValidationMode", "0"},
        {SectionDataCollection, "PollEnable", "1"},
        {SectionDataCollection, "PollRate", "10"},
        {SectionDataCollection, "ScanSamples", "5"},
        {SectionDataCollection, "AgeEnable", "1"},
        {SectionDataCollection, "MaxAge", "30"},
        {SectionMiscSettings, "DelayPoll", "3"},
        {SectionMiscSettings, "AutoMinimize", "0"},
        {SectionMiscSettings, "DebugWindow", "1"},
    });
    return entries;
}

// Turns writeIniValues' bool result into a message. The prompt has already told the user why the
// write failed.
QString writeSettings(const QString& path, const QList<IniEntry>& entries, UserPrompt& prompt) {
    if (!writeIniValues(path, entries, prompt))
        return QStringLiteral("cannot write the settings to %1").arg(path);
    return {};
}

} // namespace

SeedOutcome seedDemoFolder(const QString& folder, const QString& schemaDir, UserPrompt& prompt) {
    SeedOutcome outcome;
    const QDir dir(folder);
    // mkpath creates any missing parent folders and also succeeds when the folder already exists.
    if (!dir.mkpath(QStringLiteral("."))) {
        outcome.error = QStringLiteral("cannot create the folder %1").arg(folder);
        return outcome;
    }
    const QDir schema(schemaDir);
    // Absolute paths let the settings find the databases whatever the relay's working directory
    // is.
    const QString targetPath = dir.absoluteFilePath(TargetFileName);
    const QString sourcePath = dir.absoluteFilePath(SourceFileName);

    using Build = std::function<QString(const QString&)>;
    const QList<std::pair<QString, Build>> files{
        {targetPath,
         [&](const QString& part) {
             // The schema is applied to the ".part" file and the rows are seeded into that same
             // file, so the target only appears once it is both created and seeded.
             const QString error =
                 createSqliteDatabase(schema.filePath(QStringLiteral("target/sqlite.sql")), part);
             return error.isEmpty() ? seedTarget(part) : error;
         }},
        {sourcePath,
         [&](const QString& part) {
             // The schema file name comes from SourceType, so "KC" reads source/kc.sql.
             return createSqliteDatabase(
                 schema.filePath(
                     QStringLiteral("source/%1.sql").arg(QString(SourceType).toLower())),
                 part);
         }},
        {dir.absoluteFilePath(SettingsFileName),
         [&](const QString& part) {
             // The paths are built from the final names, not the ".part" names, because the
             // settings must point at the files after they are renamed.
             return writeSettings(part, settingsEntries(targetPath, sourcePath), prompt);
         }},
    };
    for (const auto& [path, build] : files) {
        // An existing file is never checked or rebuilt, even when its contents are out of date.
        if (QFileInfo::exists(path)) {
            outcome.kept << path;
            continue;
        }
        // When this stops at an error, the files made before it stay on disk and are listed in
        // created. A later run then builds only the rest.
        outcome.error = buildInPlace(path, build);
        if (!outcome.error.isEmpty())
            return outcome;
        outcome.created << path;
    }
    return outcome;
}

} // namespace tqc::demo
