/*
 * Builds an empty target database for tests: either an SQLite file made from the SQLite schema, or
 * a fresh PostgreSQL database loaded with the PostgreSQL schema. The fixture keeps its own open
 * connection to it and stores look-up rows through one insert helper. Each failure becomes false,
 * with its reason kept in error(). isReady() is true only once the connection is open and, on
 * PostgreSQL, the schema has loaded. useAsTarget copies the same connection details into a relay's
 * settings.
 */
#include "TargetFixture.h"

#include "PgTestDatabase.h"
#include "SchemaFiles.h"
#include "SqliteTestFile.h"
#include "db/SqlScript.h"
#include "settings/Settings.h"

namespace tqc {

namespace {

// An empty text is stored as NULL, as the QC database's own tools leave unset fields.
QVariant textOrNull(const QString& text) {
    // For example, "" is bound as NULL and "M1" as text.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

TargetFixture::TargetFixture(Engine engine, Reach reach)
    : m_reach(reach) {
    // SqliteTestFile runs the SQLite schema while it creates the file; the PostgreSQL schema can
    // only run once the connection below is open.
    if (engine == Engine::Sqlite) {
        m_file = std::make_unique<SqliteTestFile>(QStringLiteral("target.db"));
        if (!m_file->createFromSchema(QStringLiteral("target/sqlite.sql"))) {
            fail(m_file->error());
            return;
        }
    } else if (engine == Engine::Postgres) {
        m_pg = std::make_unique<PgTestDatabase>();
        if (!m_pg->isReady()) {
            fail(m_pg->error());
            return;
        }
    } else {
        // Any other engine stops here with m_db never opened, so isReady() is false.
        fail(QStringLiteral("There is no SQL Server for tests"));
        return;
    }
    // spec() picks the native or the ODBC route for PostgreSQL, as m_reach says.
    if (!m_db.open(spec())) {
        fail(m_db.firstErrorText());
        return;
    }
    if (m_pg) {
        const QString script = readSchemaFile(QStringLiteral("target/postgresql.sql"));
        // An unreadable schema file also lands here, reported with whatever error text the
        // connection holds.
        if (script.isEmpty() || !runSqlScript(m_db, script)) {
            fail(QStringLiteral("target/postgresql.sql: ") + m_db.firstErrorText());
            // Closing makes isReady() false, so a fixture whose schema only partly ran is never
            // reported ready.
            m_db.close();
        }
    }
}

TargetFixture::~TargetFixture() {
    m_db.close(); // before the PostgreSQL database is dropped
}

ConnectionParameters TargetFixture::spec() const {
    // Without m_pg, the SQLite file's plain spec is used, which opens the file but does not create
    // it.
    if (m_pg)
        return m_reach == Reach::Odbc ? m_pg->odbcSpec() : m_pg->spec();
    return m_file->spec();
}

void TargetFixture::useAsTarget(Settings& settings) const {
    if (m_pg) {
        // Only the target connection fields are copied; the caller's other settings keep their
        // values.
        const Settings pg = m_pg->targetSettings();
        settings.connections.dbConnOption = pg.connections.dbConnOption;
        settings.connections.dbServerKind = pg.connections.dbServerKind;
        settings.connections.dbServer = pg.connections.dbServer;
        settings.connections.dbDatabase = pg.connections.dbDatabase;
        settings.connections.dbTargetUserID = pg.connections.dbTargetUserID;
        settings.connections.dbTargetPassword = pg.connections.dbTargetPassword;
    } else {
        // Option 0 with dbAdvFile names the local SQLite file; server fields are left as they
        // were.
        settings.connections.dbConnOption = 0;
        settings.connections.dbAdvFile = m_file->path();
    }
}

bool TargetFixture::addProductType(qint32 kcProductType, const QString& strProductTypeDesc) {
    return insert(QStringLiteral("xlutProductType"), {"kcProductType", "strProductTypeDesc"},
                  {kcProductType, textOrNull(strProductTypeDesc)});
}

bool TargetFixture::addProduct(const QString& kcProduct, qint32 kcProductType, qint32 kcProfile,
                               const QString& strProductDesc) {
    return insert(QStringLiteral("xlutProduct"),
                  {"kcProduct", "kcProductType", "strProductDesc", "kcProfile"},
                  {kcProduct, kcProductType, textOrNull(strProductDesc), kcProfile});
}

bool TargetFixture::addMachineType(qint32 kcMachineType, const QString& strMachineTypeDesc) {
    return insert(QStringLiteral("xlutMachineType"), {"kcMachineType", "strMachineTypeDesc"},
                  {kcMachineType, textOrNull(strMachineTypeDesc)});
}

bool TargetFixture::addMachine(const MachineRow& machine) {
    // Columns and values pair by position, so both lists must keep the same order; an invalid
    // dtActivation is bound as NULL.
    return insert(QStringLiteral("xlutMachine"),
                  {"kcMachine", "kcMachineType", "strMachineDesc", "kcProduct", "kcUDF1", "kcUDF2",
                   "kcProductType", "dtActivation"},
                  {machine.kcMachine, machine.kcMachineType, textOrNull(machine.strMachineDesc),
                   textOrNull(machine.kcProduct), textOrNull(machine.kcUDF1),
                   textOrNull(machine.kcUDF2), machine.kcProductType,
                   machine.dtActivation.isValid() ? QVariant(machine.dtActivation) : QVariant()});
}

bool TargetFixture::addInspItemLib(qint32 kcInspItemLib, const QString& strInspItemDesc) {
    return insert(QStringLiteral("xlutInspItemLib"), {"kcInspItemLib", "strInspItemDesc"},
                  {kcInspItemLib, textOrNull(strInspItemDesc)});
}

bool TargetFixture::addInspItem(qint16 kcInspItem, qint32 kcInspItemLib, qint32 kcProductType,
                                const QString& strFormat, const QString& strInspItemDesc) {
    return insert(QStringLiteral("xlutInspItem"),
                  {"kcInspItem", "strInspItemDesc", "kcInspItemLib", "kcProductType", "strFormat"},
                  {kcInspItem, textOrNull(strInspItemDesc), kcInspItemLib, kcProductType,
                   textOrNull(strFormat)});
}

bool TargetFixture::setSystem(bool ynLogStartup, qint16 intSyncTol) {
    // Deleting first keeps at most one xcftSystem row; if the insert then fails, the table is left
    // empty.
    if (!m_db.exec(QStringLiteral("DELETE FROM xcftSystem")))
        return fail(m_db.firstErrorText());
    // The flag is stored as 1 or 0.
    return insert(QStringLiteral("xcftSystem"), {"ynLogStartup", "intSyncTol"},
                  {ynLogStartup ? 1 : 0, intSyncTol});
}

// Target names stay unquoted, as everywhere in the program: PostgreSQL folds them to the lower
// case its schema was created with.
bool TargetFixture::insert(const QString& table, const QStringList& columns,
                           const QVariantList& values) {
    // One ? mark per column: three columns give "INSERT INTO t (a, b, c) VALUES (?, ?, ?)", with
    // the values bound in the same order. Table and column names are spliced in as text, so they
    // come only from this file's literals.
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    const QString sql =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, columns.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
    // fail() always returns false, so the result is true only when exec succeeds, and a failure
    // also records its error text.
    return m_db.exec(sql, values) || fail(m_db.firstErrorText());
}

bool TargetFixture::fail(const QString& message) {
    // Each failure overwrites the last message, so error() holds the most recent one.
    m_error = message;
    return false;
}

} // namespace tqc
