/*
 * Runs a site check against the configured target and source databases without keeping anything.
 * Each side is opened inside a transaction. The target is described and checked for readiness,
 * then every relay statement runs in order, each behind its own savepoint, and the transaction is
 * rolled back at the end. Keys that statements yield flow into StatementSubjects, so later
 * statements bind the run and batch the check itself created. Every outcome is printed and counted
 * in a Tally, and the result is true only when nothing failed. describeConnection and
 * siteCheckStatements reuse the same per-engine facts, for printing and for the statement listing.
 */
#include "SiteCheck.h"

#include "CheckSavepoint.h"
#include "RelayStatements.h"
#include "TargetReadiness.h"
#include "db/ConnectionParameters.h"
#include "platform/Clock.h"
#include "settings/Settings.h"
#include "source/SourceType.h"

#include <QSysInfo>

namespace tqc {

namespace {

// The codes the check writes under, which no relay uses: its rows never meet a relay's.
const QString CheckCode = QStringLiteral("TQC-SITE-CHECK");

// Returns an empty string for a value outside the three engines.
QString engineName(Engine engine) {
    switch (engine) {
    case Engine::Sqlite:
        return QStringLiteral("SQLite");
    case Engine::Postgres:
        return QStringLiteral("PostgreSQL");
    case Engine::SqlServer:
        return QStringLiteral("SQL Server");
    }
    return {};
}

// A fact is answered by running `sql`, or by `fixed` when there is no SQL to run.
struct Fact {
    QString name;
    QString sql; // empty: `fixed` is the answer
    QString fixed;
};

// Each engine has three facts: server version, collation and isolation. On SQLite, isolation is a
// fixed answer. PostgreSQL looks up the lower-case names because it folds unquoted identifiers to
// lower case. Its COALESCE reports 'exact' when no collation is found for the column, while SQL
// Server reports 'unknown'.
QList<Fact> factsOf(Engine engine) {
    switch (engine) {
    case Engine::Sqlite:
        return {{QStringLiteral("server version"), QStringLiteral("SELECT sqlite_version()"), {}},
                {QStringLiteral("collation"),
                 QStringLiteral("SELECT CASE WHEN sql LIKE '%kcMachine TEXT COLLATE NOCASE%' THEN "
                                "'codes NOCASE' ELSE 'codes exact (a target made before codes "
                                "ignored letter case)' END FROM sqlite_master WHERE name = "
                                "'xdatMachineRun'"),
                 {}},
                {QStringLiteral("isolation"), {}, QStringLiteral("serializable, one writer")}};
    case Engine::Postgres:
        return {{QStringLiteral("server version"), QStringLiteral("SELECT version()"), {}},
                {QStringLiteral("collation"),
                 QStringLiteral("SELECT 'database ' || datcollate || ', codes ' || "
                                "COALESCE((SELECT collation_name FROM information_schema.columns "
                                "WHERE table_name = 'xdatmachinerun' AND column_name = "
                                "'kcmachine'), 'exact') FROM pg_database WHERE datname = "
                                "current_database()"),
                 {}},
                {QStringLiteral("isolation"), QStringLiteral("SHOW transaction_isolation"), {}}};
    case Engine::SqlServer:
        return {{QStringLiteral("server version"),
                 QStringLiteral("SELECT CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128)) + "
                                "' ' + CAST(SERVERPROPERTY('Edition') AS nvarchar(128))"),
                 {}},
                {QStringLiteral("collation"),
                 QStringLiteral("SELECT 'database ' + CAST(DATABASEPROPERTYEX(DB_NAME(), "
                                "'Collation') AS nvarchar(128)) + ', codes ' + COALESCE((SELECT "
                                "collation_name FROM sys.columns WHERE object_id = "
                                "OBJECT_ID('xdatMachineRun') AND name = 'kcMachine'), 'unknown')"),
                 {}},
                {QStringLiteral("isolation"),
                 QStringLiteral("SELECT CASE is_read_committed_snapshot_on WHEN 1 THEN 'read "
                                "committed snapshot' ELSE 'read committed with locks (turn on "
                                "READ_COMMITTED_SNAPSHOT)' END FROM sys.databases WHERE name = "
                                "DB_NAME()"),
                 {}}};
    }
    return {};
}

// Runs one statement as the relay does; a failure leaves the transaction as it was before it.
// The error text, empty when it passed; a key it yields goes into `subjects`.
QString runStatement(Database& db, const RelayStatement& statement, StatementSubjects& subjects) {
    // The savepoint lets a failed statement be undone alone while earlier rows of the transaction
    // stay. On PostgreSQL, a failed statement otherwise leaves the whole transaction unusable.
    if (!db.exec(savepointSql(db.engine())))
        return db.lastError().description;
    std::optional<QVariant> key;
    bool passed = false;
    // A keyed insert's key is the generated value. For other statements, the key is the first
    // column of the first row, if there is one.
    if (const auto& insert = statement.keyedInsert) {
        const auto generated = db.insertReturningKey(insert->table, insert->columns,
                                                     statement.statement.values, insert->keyColumn);
        passed = generated.has_value();
        if (generated)
            key = *generated;
    } else if (const auto rows =
                   db.queryValues(statement.statement.sql, statement.statement.values)) {
        passed = true;
        if (!rows->rows.isEmpty() && !rows->rows.first().isEmpty())
            key = rows->rows.first().first();
    }
    if (!passed) {
        // The error is read before the rollback runs, so the text reported belongs to the failed
        // statement.
        const QString error = db.lastError().description;
        if (db.isOpen())
            db.exec(backToSavepointSql(db.engine()));
        return error.isEmpty() ? QStringLiteral("failed without a message") : error;
    }
    // A missing or NULL key leaves the subjects unchanged, so a RunKey look-up that finds no row
    // still passes.
    if (key && !key->isNull()) {
        if (statement.yields == RelayStatement::Yields::RunKey)
            subjects.kcRun = key->toInt();
        else if (statement.yields == RelayStatement::Yields::BatchKey)
            subjects.kcInspBatch = key->toInt();
    }
    // A BatchKey statement with no key is reported as failed, but it is not rolled back to its
    // savepoint.
    if (statement.yields == RelayStatement::Yields::BatchKey && (!key || key->isNull()))
        return QStringLiteral("no generated key returned");
    return {};
}

// A warning counts in both `passed` and `warned`.
struct Tally {
    int passed = 0;
    int failed = 0;
    int warned = 0; // passed, with a warning
};

// An empty error means the check passed.
void report(const std::function<void(const QString&)>& print, Tally& tally, const QString& label,
            const QString& error) {
    if (error.isEmpty()) {
        ++tally.passed;
        print(QStringLiteral("ok      ") + label);
    } else {
        ++tally.failed;
        print(QStringLiteral("FAILED  ") + label + QStringLiteral(": ") + error);
    }
}

// A passing finding prints its detail after the label; a failing one prints its detail as the
// error.
void report(const std::function<void(const QString&)>& print, Tally& tally,
            const Finding& finding) {
    switch (finding.verdict) {
    case Finding::Verdict::Passed:
        report(print, tally, finding.label + QStringLiteral(": ") + finding.detail, {});
        return;
    case Finding::Verdict::Failed:
        report(print, tally, finding.label, finding.detail);
        return;
    case Finding::Verdict::Warning:
        ++tally.passed;
        ++tally.warned;
        print(QStringLiteral("WARNING ") + finding.label + QStringLiteral(": ") + finding.detail);
        return;
    }
}

// Opening and beginning the transaction count as one check, and failing either step fails it. The
// connection is described only once both succeed.
bool open(Database& db, const ConnectionParameters& spec, const QString& side,
          const std::function<void(const QString&)>& print, Tally& tally) {
    const bool opened = db.open(spec) && db.begin();
    report(print, tally, side + QStringLiteral(" connection"),
           opened ? QString() : db.lastError().description);
    if (opened)
        for (const QString& line : describeConnection(db, side, spec.encryption))
            print(line);
    return opened;
}

} // namespace

// Prints the engine, driver and transport, then one line per fact.
QStringList describeConnection(Database& db, const QString& side, Encryption encryption) {
    QStringList lines{side + QStringLiteral(" engine: ") + engineName(db.engine()) +
                          QStringLiteral(" (") + db.driverName() + u')',
                      side + QStringLiteral(" transport: ") + describeEncryption(db, encryption)};
    for (const Fact& fact : factsOf(db.engine())) {
        QString answer = fact.fixed;
        if (!fact.sql.isEmpty()) {
            const auto value = db.queryValue(fact.sql);
            // An empty optional means the query failed. An invalid value means it returned no row,
            // for example on a database without xdatMachineRun. simplified() folds a multi-line
            // answer onto one line.
            if (!value)
                answer = QStringLiteral("unknown (") + db.lastError().description + u')';
            else if (value->isValid())
                answer = value->toString().simplified();
            else
                answer = QStringLiteral("no answer (not a target database)");
        }
        lines << side + u' ' + fact.name + QStringLiteral(": ") + answer;
    }
    return lines;
}

bool runSiteCheck(const Settings& settings, const Clock& clock,
                  const std::function<void(const QString&)>& print) {
    Tally tally;
    // The host name stands in as the workstation, and CheckCode as the device, machine and
    // product.
    StatementSubjects subjects{QSysInfo::machineHostName(), CheckCode, CheckCode, CheckCode,
                               clock.now()};
    // Drops the milliseconds, for example 10:15:30.250 becomes 10:15:30.
    subjects.now = subjects.now.addMSecs(-subjects.now.time().msec());
    const auto sourceType =
        sourceTypeNamed(settings.mapping.dbSourceType, settings.collection.ScanSamples);

    Database target;
    if (open(target, targetSpec(settings), QStringLiteral("target"), print, tally)) {
        for (const Finding& finding : checkTargetReadiness(target))
            report(print, tally, finding);
        // The number of statements depends only on the engine, not on the keys, so a count taken
        // once holds for every rebuilt list.
        const qsizetype count = targetStatements(target.engine(), subjects).size();
        for (qsizetype i = 0; i < count; ++i) {
            // Built again with the keys found so far: later statements use the run and batch
            // the check's own statements added.
            const RelayStatement statement = targetStatements(target.engine(), subjects).at(i);
            report(print, tally, statement.label, runStatement(target, statement, subjects));
        }
        // The rollback discards every row the check wrote, including keys it was given.
        target.rollback();
    }

    Database source;
    // A source type that cannot be found is counted as one failed check, and the source is not
    // opened.
    if (!sourceType) {
        report(print, tally, QStringLiteral("source type"),
               QStringLiteral("\"%1\" is none of SODIM, KC, QTM, NEO, SNUS")
                   .arg(settings.mapping.dbSourceType));
    } else if (open(source, sourceSpec(settings), QStringLiteral("source"), print, tally)) {
        // The source statements are built once, after the target part, and yield no keys.
        for (const RelayStatement& statement :
             sourceStatements(source.engine(), *sourceType, subjects))
            report(print, tally, statement.label, runStatement(source, statement, subjects));
        source.rollback();
    }

    // For example, 40 passed with 2 warned prints "All 40 checks passed (2 with a warning)".
    // Otherwise the total shown is failed plus passed.
    const QString warnings =
        tally.warned == 0 ? QString() : QStringLiteral(" (%1 with a warning)").arg(tally.warned);
    print(tally.failed == 0 ? QStringLiteral("All %1 checks passed%2; nothing was kept.")
                                  .arg(tally.passed)
                                  .arg(warnings)
                            : QStringLiteral("%1 of %2 checks failed; nothing was kept.")
                                  .arg(tally.failed)
                                  .arg(tally.failed + tally.passed));
    return tally.failed == 0;
}

// Lists the check's own texts for statementListing's `extra`: the facts that have SQL, the
// transport query on SQL Server, then the readiness statements.
QList<RelayStatement> siteCheckStatements(Engine engine) {
    QList<RelayStatement> list;
    for (const Fact& fact : factsOf(engine))
        if (!fact.sql.isEmpty())
            list << RelayStatement{QStringLiteral("check: ") + fact.name,
                                   RelayStatement::Side::Target,
                                   {fact.sql, {}},
                                   {},
                                   std::nullopt};
    if (engine == Engine::SqlServer)
        list << RelayStatement{QStringLiteral("check: transport"),
                               RelayStatement::Side::Target,
                               {encryptionQuerySql(), {}},
                               {},
                               std::nullopt};
    return list + readinessStatements(engine);
}

} // namespace tqc
