/*
 * Checks whether a target database is set up the way the relay needs and reports each check as a
 * Finding with a verdict (Passed, Warning or Failed), a label and what was found.
 * checkTargetReadiness runs the checks in a fixed order, and the engine decides which of them
 * apply. Only the text round trip writes anything, and it undoes its own row by rolling back to a
 * savepoint. readinessStatements lists the same SQL for the statement listing, and
 * sqlServerOptionsOn turns SQL Server's @@OPTIONS bitmask into option names.
 */
#include "TargetReadiness.h"

#include "CheckSavepoint.h"
#include "batch/MachineRuns.h"
#include "db/ServerTime.h"
#include "source/SourceIndexCheck.h"

#include <QDateTime>

#include <array>

namespace tqc {

namespace {

using Verdict = Finding::Verdict;

// The machine code of the round trip's row, which no relay uses.
const QString TextCheckMachine = QStringLiteral("TQC-SITE-CHECK-TEXT");
// The round trip writes the sample into all three of these columns and compares each one; the
// insert and the select both take their column lists from here, so the placeholders stay in step
// with them.
const QStringList TextColumns{QStringLiteral("strProductDesc"), QStringLiteral("kcUDF1"),
                              QStringLiteral("kcUDF2")};

// @@OPTIONS, bit 0 first.
constexpr std::array<const char*, 15> SqlServerOptionNames{"DISABLE_DEF_CNST_CHK",
                                                           "IMPLICIT_TRANSACTIONS",
                                                           "CURSOR_CLOSE_ON_COMMIT",
                                                           "ANSI_WARNINGS",
                                                           "ANSI_PADDING",
                                                           "ANSI_NULLS",
                                                           "ARITHABORT",
                                                           "ARITHIGNORE",
                                                           "QUOTED_IDENTIFIER",
                                                           "NOCOUNT",
                                                           "ANSI_NULL_DFLT_ON",
                                                           "ANSI_NULL_DFLT_OFF",
                                                           "CONCAT_NULL_YIELDS_NULL",
                                                           "NUMERIC_ROUNDABORT",
                                                           "XACT_ABORT"};

// Options that break the relay's transactions: after any error the server rolls the whole
// transaction back under XACT_ABORT, and under IMPLICIT_TRANSACTIONS a status write stays open
// and holds its locks.
const QStringList HarmfulOptions{QStringLiteral("XACT_ABORT"),
                                 QStringLiteral("IMPLICIT_TRANSACTIONS")};

// This statement and the next are only quoted in warning text as the way to fix the finding; they
// are not run here.
const QString AuditIndexSql =
    QStringLiteral("CREATE INDEX ix_xlogStartup_batch ON xlogStartup (kcInspBatch)");
const QString SnapshotOnSql =
    QStringLiteral("ALTER DATABASE CURRENT SET READ_COMMITTED_SNAPSHOT ON WITH ROLLBACK IMMEDIATE");

QString textInsertSql() {
    // The four placeholders are the machine code followed by one value per text column.
    return QStringLiteral("INSERT INTO xdatMachineRun (kcMachine, %1) VALUES (?, ?, ?, ?)")
        .arg(TextColumns.join(QStringLiteral(", ")));
}

QString textReadSql() {
    return QStringLiteral("SELECT %1 FROM xdatMachineRun WHERE kcMachine = ?")
        .arg(TextColumns.join(QStringLiteral(", ")));
}

QString sessionOptionsSql(Engine engine) {
    switch (engine) {
    case Engine::SqlServer:
        // On SQL Server the result is a bitmask decoded by sqlServerOptionsOn; on PostgreSQL it is
        // one line of text reported as found; SQLite has no such query, and both callers skip it
        // there.
        return QStringLiteral("SELECT @@OPTIONS");
    case Engine::Postgres:
        return QStringLiteral("SELECT 'client_encoding ' || current_setting('client_encoding') || "
                              "', TimeZone ' || current_setting('TimeZone') || "
                              "', statement_timeout ' || current_setting('statement_timeout')");
    case Engine::Sqlite:
        break;
    }
    return {};
}

// The indexes of that name on that table: 1 or 0. The run's index is looked for by its name, as
// an older index leading with the same column does not hold what the recount reads.
QString namedIndexCountSql(Engine engine) {
    switch (engine) {
    case Engine::Postgres:
        // The schema creates its names unquoted, which PostgreSQL folds to lower case.
        return QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE tablename = lower(?) AND "
                              "indexname = lower(?)");
    case Engine::SqlServer:
        return QStringLiteral(
            "SELECT COUNT(*) FROM sys.indexes WHERE object_id = OBJECT_ID(?) AND name = ?");
    case Engine::Sqlite:
        break;
    }
    // SQLite falls through the switch to this query; NOCASE matches names regardless of how their
    // letters were cased.
    return QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                          "? COLLATE NOCASE AND name = ? COLLATE NOCASE");
}

QString snapshotSql() {
    return QStringLiteral("SELECT is_read_committed_snapshot_on FROM sys.databases WHERE name = "
                          "DB_NAME()");
}

Finding utcOffset(Database& target) {
    const QString label = QStringLiteral("UTC offset");
    QString why;
    const auto server = serverUtcOffsetMinutes(target, why);
    if (!server)
        return {Verdict::Warning, label,
                QStringLiteral("unknown (%1): the relay will not set this computer's clock from "
                               "the server")
                    .arg(why)};
    // offsetFromUtc is in seconds, so an offset of +3600 becomes 60 minutes, the unit the server's
    // offset is compared in.
    const int local = QDateTime::currentDateTime().offsetFromUtc() / 60;
    const QString found = QStringLiteral("server %1, this computer %2")
                              .arg(utcOffsetText(*server), utcOffsetText(local));
    if (*server == local)
        return {Verdict::Passed, label, found};
    return {Verdict::Warning, label,
            found +
                QStringLiteral(": the relay will not set this computer's clock from the server")};
}

Finding textRoundTrip(Database& target) {
    const QString label = QStringLiteral("text \"") + UnicodeSample + u'"';
    const Engine engine = target.engine();
    // The savepoint is taken before anything is written, so that the test row can be undone; if it
    // fails, nothing is inserted.
    if (!target.exec(savepointSql(engine)))
        return {Verdict::Failed, label, target.lastError().description};
    Finding finding{Verdict::Passed, label,
                    QStringLiteral("came back as sent from ") +
                        TextColumns.join(QStringLiteral(", "))};
    // The read runs only if the insert succeeded; otherwise `rows` is empty, and the failure
    // message is the insert's error.
    const auto rows = target.exec(textInsertSql(),
                                  {TextCheckMachine, UnicodeSample, UnicodeSample, UnicodeSample})
                          ? target.query(textReadSql(), {TextCheckMachine})
                          : std::nullopt;
    // Exactly one row must come back; zero, or more than one with this machine code, are both
    // reported as not read back.
    if (!rows || rows->size() != 1) {
        finding = {Verdict::Failed, label,
                   rows ? QStringLiteral("the row was not read back")
                        : target.lastError().description};
    } else {
        // Only the first column whose text came back changed is reported.
        for (const QString& column : TextColumns) {
            const QString back = rows->first().value(column).toString();
            if (back == UnicodeSample)
                continue;
            finding = {Verdict::Failed, label,
                       QStringLiteral("came back from %1 as \"%2\": the column or the database's "
                                      "code page cannot hold every character (text columns need "
                                      "to be nvarchar)")
                           .arg(column, back)};
            break;
        }
    }
    // The rollback's result does not change the finding, and it is tried only while the connection
    // is still open.
    if (target.isOpen())
        target.exec(backToSavepointSql(engine));
    return finding;
}

Finding sessionOptions(Database& target) {
    const QString label = QStringLiteral("session options");
    const auto value = target.queryValue(sessionOptionsSql(target.engine()));
    if (!value)
        return {Verdict::Failed, label, target.lastError().description};
    // Only SQL Server's options are judged; PostgreSQL's settings are reported as found and always
    // pass.
    if (target.engine() != Engine::SqlServer)
        return {Verdict::Passed, label, value->toString()};
    const QStringList on = sqlServerOptionsOn(value->toInt());
    QStringList harmful;
    for (const QString& option : HarmfulOptions)
        if (on.contains(option))
            harmful << option;
    const QString found = on.isEmpty() ? QStringLiteral("none on") : on.join(QStringLiteral(", "));
    if (harmful.isEmpty())
        return {Verdict::Passed, label, found};
    return {Verdict::Failed, label,
            found + QStringLiteral(": %1 is on, which breaks the relay's transactions; take it out "
                                   "of the server's or the login's user options")
                        .arg(harmful.join(QStringLiteral(" and ")))};
}

// SQL Server only. A query that fails is a warning, not a failure, as the relay can still work
// without this setting, only more slowly under contention.
Finding readCommittedSnapshot(Database& target) {
    const QString label = QStringLiteral("read committed snapshot");
    const auto value = target.queryValue(snapshotSql());
    if (!value)
        return {Verdict::Warning, label,
                QStringLiteral("unknown: ") + target.lastError().description};
    if (value->toInt() == 1)
        return {Verdict::Passed, label, QStringLiteral("on")};
    return {Verdict::Warning, label,
            QStringLiteral("off: a save waits on other relays' batches that are not committed "
                           "yet; turn it on with ") +
                SnapshotOnSql};
}

Finding auditIndex(Database& target) {
    const QString label = QStringLiteral("audit log index");
    // Unlike the recount check, any index whose first column is kcInspBatch is accepted here,
    // whatever its name.
    const auto indexed =
        hasIndexLeadingWith(target, QStringLiteral("xlogStartup"), QStringLiteral("kcInspBatch"));
    if (!indexed)
        return {Verdict::Warning, label,
                QStringLiteral("unknown: ") + target.lastError().description};
    if (*indexed)
        return {Verdict::Passed, label, QStringLiteral("xlogStartup (kcInspBatch)")};
    return {Verdict::Warning, label,
            QStringLiteral("xlogStartup has no index on kcInspBatch, so finding a deletion's audit "
                           "row reads the whole log; add it with ") +
                AuditIndexSql};
}

Finding runRecountIndex(Database& target) {
    const QString label = QStringLiteral("run recount index");
    const QString name = QString::fromLatin1(RunCountIndex);
    const auto found = target.queryValue(namedIndexCountSql(target.engine()),
                                         {QStringLiteral("xdatInspBatch"), name});
    if (!found)
        return {Verdict::Warning, label,
                QStringLiteral("unknown: ") + target.lastError().description};
    // The count is 1 or 0, so anything above 0 means the named index exists.
    if (found->toInt() > 0)
        return {Verdict::Passed, label, name};
    return {Verdict::Warning, label,
            QStringLiteral("%1 on xdatInspBatch is missing: every save reads every batch of its "
                           "run to recount it, slower as the run grows; create it as the "
                           "target's schema file does")
                .arg(name)};
}

} // namespace

QList<Finding> checkTargetReadiness(Database& target) {
    // The order is UTC offset, text, session options (not on SQLite), snapshot (SQL Server only),
    // audit index, recount index: 4 findings on SQLite, 5 on PostgreSQL, 6 on SQL Server.
    QList<Finding> findings{utcOffset(target), textRoundTrip(target)};
    if (target.engine() != Engine::Sqlite)
        findings << sessionOptions(target);
    if (target.engine() == Engine::SqlServer)
        findings << readCommittedSnapshot(target);
    findings << auditIndex(target) << runRecountIndex(target);
    return findings;
}

QStringList sqlServerOptionsOn(int options) {
    QStringList on;
    // The array index is the bit number; e.g. 16392 sets bits 3 and 14, giving ANSI_WARNINGS and
    // XACT_ABORT, and bits from 15 up are ignored.
    for (std::size_t bit = 0; bit < SqlServerOptionNames.size(); ++bit)
        if (options & (1 << bit))
            on << QLatin1String(SqlServerOptionNames.at(bit));
    return on;
}

QList<RelayStatement> readinessStatements(Engine engine) {
    const auto statement = [](const QString& label, const QString& sql) {
        // Every statement here runs on the target, and each carries only its label and SQL.
        return RelayStatement{label, RelayStatement::Side::Target, {sql, {}}, {}, std::nullopt};
    };
    QList<RelayStatement> list{
        statement(QStringLiteral("check: UTC offset"), serverUtcOffsetSql(Dialect(engine))),
        statement(QStringLiteral("check: text written"), textInsertSql()),
        statement(QStringLiteral("check: text read back"), textReadSql()),
        statement(QStringLiteral("check: audit log index"), indexCatalogueSql(engine)),
        statement(QStringLiteral("check: run recount index"), namedIndexCountSql(engine))};
    // The engine-specific statements come last, so this list's order differs from the order of the
    // findings.
    if (engine != Engine::Sqlite)
        list << statement(QStringLiteral("check: session options"), sessionOptionsSql(engine));
    if (engine == Engine::SqlServer)
        list << statement(QStringLiteral("check: read committed snapshot"), snapshotSql());
    return list;
}

} // namespace tqc
