/*
 * Builds the statements a relay sends, using the relay's own SQL-building functions and filling
 * them with the values in StatementSubjects. Both the site check, which runs them, and the text
 * listing use this list. targetStatements adds groups in a fixed order: required session settings,
 * the status row, look-ups, the machine run, the batch header, value and statistics rows,
 * validation, then reads. The later groups bind subjects.kcRun and subjects.kcInspBatch, so a
 * caller that rebuilds the list after each statement can feed in the keys yielded so far. The
 * engine decides which variants appear, with PostgreSQL folding several steps into single
 * statements. sourceStatements adds the scans of one source type, and statementListing merges
 * every text for one engine, each once.
 */
#include "RelayStatements.h"

#include "batch/BatchAudit.h"
#include "batch/BatchHeader.h"
#include "batch/BatchStatistics.h"
#include "batch/BatchValidation.h"
#include "batch/IndividualValues.h"
#include "batch/MachineRuns.h"
#include "batch/SaveLookUps.h"
#include "batch/SourceReservation.h"
#include "db/Connections.h"
#include "db/RowInserter.h"
#include "db/ServerTime.h"
#include "db/StatusRow.h"
#include "history/BatchHistory.h"
#include "source/BatchDefaults.h"
#include "source/HandledSamples.h"
#include "source/MeasurementMapping.h"
#include "source/RelayedSamples.h"
#include "source/SourceQueries.h"
#include "source/SourceScanner.h"
#include "source/SourceType.h"

#include <QSet>

namespace tqc {

namespace {

using Yields = RelayStatement::Yields;

// The relay's default query time-out, for the session set-up a listing shows.
constexpr int DefaultQueryTimeoutSeconds = 30;
// The most mapping rows a relay has, each one item.
constexpr int MappingRows = 6;
// Item numbers of the rows the check writes in one statement with the run figures (PostgreSQL):
// apart from those of the largest inserts.
constexpr int RunFiguresItem = 32000;

// The columns AppStatus writes in its fullest status-row update, with values of the same kinds.
const QStringList StatusColumns{QStringLiteral("strVersion"), QStringLiteral("dtServer"),
                                QStringLiteral("dtLocal"),    QStringLiteral("dtStartup"),
                                QStringLiteral("strMode"),    QStringLiteral("intType"),
                                QStringLiteral("strRecent"),  QStringLiteral("intSpd"),
                                QStringLiteral("kcBatchID"),  QStringLiteral("strLSF")};

// Target statements may yield a key for the statements after them; without `yields` they yield
// nothing. Neither helper sets keyedInsert.
RelayStatement target(const QString& label, SqlStatement statement,
                      Yields yields = Yields::Nothing) {
    return {label, RelayStatement::Side::Target, std::move(statement), yields, std::nullopt};
}

// Source statements never yield a key and never use a keyed insert.
RelayStatement source(const QString& label, SqlStatement statement) {
    return {label, RelayStatement::Side::Source, std::move(statement), Yields::Nothing,
            std::nullopt};
}

// Builds MappingRows items, numbered 1 to 6, with the names Value1 to Value6. This fills the
// look-ups and format joins at their largest size.
QList<MappedItem> mappedItems() {
    QList<MappedItem> items;
    for (int row = 1; row <= MappingRows; ++row)
        items.append({row, qint16(row), QStringLiteral("Value%1").arg(row), 1});
    return items;
}

// The run is for the subjects' machine and product on the date of `now`, with the device code in
// the last field. QString("") is empty but, unlike QString(), not null in Qt.
MachineRunRow runOf(const StatementSubjects& s) {
    return {s.machine,
            s.now.date(),
            QDateTime(s.now.date(), QTime(0, 0)),
            s.product,
            QStringLiteral("Travenor QC site check"),
            0,
            QString(""),
            QString(""),
            s.deviceCode};
}

// The values follow batchHeaderColumns position for position. The extra column and its value are
// appended together, so they stay paired at the same index.
BatchHeaderRow headerOf(const StatementSubjects& s, const MachineRunRow& run) {
    BatchHeaderRow header{batchHeaderColumns(),
                          {s.now, run.kcMachine, run.kcProduct, run.strSource, run.kcUDF1,
                           run.kcUDF2, 0, s.now, run.activation, 0}};
    header.columns << QStringLiteral("intBatchSize");
    header.values << 1;
    return header;
}

// The rows of one full multi-row insert: `rows` rows of values made by `row`.
template <typename Row>
SqlStatement fullInsert(const RowShape& shape, const Dialect& dialect, Row row) {
    // rowsPerStatement gives the most rows one statement holds on this dialect, so the check runs
    // the longest text the relay can send. `row(i)` must return boundPerRow values; for example,
    // indvRow gives 4, so N rows bind 4N values.
    const int rows = shape.rowsPerStatement(dialect);
    QVariantList values;
    values.reserve(qsizetype(rows) * shape.boundPerRow());
    for (int i = 0; i < rows; ++i)
        values += row(i);
    return {shape.fullStatementSql(dialect), values};
}

// The counter runs from 1 with the row index, so each row of one full insert has a distinct
// counter under the same item.
QVariantList indvRow(qint32 kcInspBatch, int item, int counter) {
    return {kcInspBatch, item, counter, 1.5};
}

// Item i+1 gives each statistics row of a full insert its own item number.
QVariantList statRow(qint32 kcInspBatch, int item) {
    return {kcInspBatch, item, 1.0, 2.0, 1.5, 0.5, 33.3, 1.0, 2};
}

// The statements follow the order the status row is used in: probe, settings, server time, read,
// create, write, then the answer, acknowledgment and clock updates. The write binds ten values to
// the ten StatusColumns in the same order. keyValues binds workstation before device code.
void addStatusRow(QList<RelayStatement>& list, const Dialect& dialect, const StatementSubjects& s) {
    const StatusRowKey key{s.workstation, s.deviceCode};
    const QVariantList keyValues{key.workstation, key.deviceCode};
    list << target(QStringLiteral("connection probe"), {targetProbeSql(), {}})
         << target(QStringLiteral("system settings"), {systemSettingsSql(), {}})
         << target(QStringLiteral("server time"), {serverDateSql(dialect), {}})
         << target(QStringLiteral("status row read"),
                   {statusRowSelectSql(QStringLiteral("strMode, dtStartup")), keyValues})
         << target(QStringLiteral("status row create"),
                   {statusRowCreateSql(dialect.engine()), keyValues})
         << target(QStringLiteral("status row write"),
                   statusRowUpdate(key, StatusColumns,
                                   {QStringLiteral("check"), s.now, s.now, s.now, QString(""), 1,
                                    QStringLiteral("Last Batch ID: 0"), 0, 0, QString("")},
                                   QString("")))
         << target(QStringLiteral("status row answer read"),
                   {statusRowSelectSql(QStringLiteral("strRecent")), keyValues})
         << target(QStringLiteral("status row answer"),
                   statusRowUpdate(key, {QStringLiteral("strRecent")}, {QString("")}))
         << target(QStringLiteral("status row acknowledgment read"),
                   {statusRowSelectSql(QStringLiteral("strMode")), keyValues})
         << target(QStringLiteral("status row acknowledgment"),
                   statusRowUpdate(key, {QStringLiteral("strMode")}, {QString("")}))
         << target(QStringLiteral("status row clock"),
                   statusRowUpdate(key, {QStringLiteral("dtLocal")}, {s.now}));
}

// The machine defaults, machine mapping and product defaults look-ups each bind one code from the
// subjects, and the mapped-items read binds 1 twice.
void addLookUps(QList<RelayStatement>& list, Engine engine, const StatementSubjects& s) {
    list << target(QStringLiteral("machine defaults"), {machineDefaultsSql(), {s.machine}})
         << target(QStringLiteral("product defaults"), {productDefaultsSql(), {s.product}})
         << target(QStringLiteral("machine mapping"), {machineMappingSql(), {s.machine}})
         << target(QStringLiteral("mapped items"), {mappedItemsSql(), {1, 1}});
    // On PostgreSQL the header's insert reads them.
    if (engine != Engine::Postgres)
        list << target(QStringLiteral("save look-ups"),
                       lookUpForSaveQuery(s.product, mappedItems()));
}

// Builds two criteria from the same run, one with the activation cleared, and adds the look-ups in
// that order. In the check, each RunKey look-up that returns a row overwrites subjects.kcRun. The
// look-up after the insert therefore leaves the run key set for the lock and for the later groups.
void addRun(QList<RelayStatement>& list, Engine engine, const MachineRunRow& run, qint32 kcRun) {
    MachineRunRow inactive = run;
    inactive.activation = QDateTime();
    const RunCriterion withoutActivation = machineRunCriterion(inactive);
    const RunCriterion criterion = machineRunCriterion(run);
    list << target(QStringLiteral("run look-up (no activation)"),
                   {machineRunLookUpSql(engine, withoutActivation), withoutActivation.values})
         << target(QStringLiteral("run look-up"),
                   {machineRunLookUpSql(engine, criterion), criterion.values}, Yields::RunKey)
         << target(QStringLiteral("run insert"), machineRunInsert(engine, run, criterion))
         << target(QStringLiteral("run look-up after insert"),
                   {machineRunLookUpSql(engine, criterion), criterion.values}, Yields::RunKey);
    // Only engines whose lock text is non-empty get a lock statement. It binds kcRun as it stood
    // when the list was built.
    if (const QString lock = machineRunLockSql(engine); !lock.isEmpty())
        list << target(QStringLiteral("run lock"), {lock, {kcRun}});
}

// On PostgreSQL, one statement inserts the header, reads the look-ups and yields the batch key.
// Its values must follow the order of its marks: header values, product, criterion values, then
// format values. Other engines insert with kcProfile 0 and the current kcRun through the dialect's
// key-returning insert.
void addHeader(QList<RelayStatement>& list, const Dialect& dialect, const MachineRunRow& run,
               const StatementSubjects& s) {
    const BatchHeaderRow header = headerOf(s, run);
    if (dialect.engine() == Engine::Postgres) {
        const RunCriterion criterion = machineRunCriterion(run);
        const ItemFormatsJoin formats = itemFormatsJoin(mappedItems());
        list << target(QStringLiteral("header with its key and look-ups"),
                       {headerInsertReadingLookUpsSql(header, criterion, formats),
                        header.values + QVariantList{run.kcProduct} + criterion.values +
                            formats.values},
                       Yields::BatchKey)
             << target(QStringLiteral("header's run"),
                       {headerRunUpdateSql(), {s.kcRun, s.kcInspBatch}});
        return;
    }
    const QStringList columns =
        header.columns + QStringList{QStringLiteral("kcProfile"), QStringLiteral("kcRun")};
    QStringList quoted;
    // A column the dialect gives no quoted form for is used as it stands.
    for (const QString& column : columns)
        quoted << dialect.quoteIdentifier(column).value_or(column);
    const QString table = QStringLiteral("xdatInspBatch");
    const QString key = QStringLiteral("kcInspBatch");
    RelayStatement insert =
        target(QStringLiteral("header with its key"),
               {dialect.insertReturningKey(*dialect.quoteIdentifier(table), quoted,
                                           *dialect.quoteIdentifier(key)),
                header.values + QVariantList{0, s.kcRun}},
               Yields::BatchKey);
    // The keyed insert holds the unquoted names, so the check can send it through
    // insertReturningKey as the relay does. statement.sql keeps the dialect's text for the
    // listing.
    insert.keyedInsert = RelayStatement::KeyedInsert{table, columns, key};
    list << insert;
}

void addRows(QList<RelayStatement>& list, const Dialect& dialect, const MachineRunRow& run,
             const StatementSubjects& s) {
    const qint32 batch = s.kcInspBatch;
    // The full inserts use item 1 with counters 1..N for values, and items 1..N for statistics,
    // all under the current batch key.
    list << target(QStringLiteral("values (largest statement)"),
                   fullInsert(indvRowShape(), dialect,
                              [batch](int i) { return indvRow(batch, 1, i + 1); }))
         << target(QStringLiteral("statistics (largest statement)"),
                   fullInsert(statRowShape(), dialect,
                              [batch](int i) { return statRow(batch, i + 1); }));
    const SqlStatement figures = machineRunUpdate(s.kcRun, run, s.now);
    // On PostgreSQL, one-row inserts are also combined with the run-figures update into a single
    // statement. RunFiguresItem keeps those rows' item apart from every item the full inserts
    // used.
    if (dialect.engine() == Engine::Postgres) {
        const QList<SqlStatement> inserts{
            {multiRowInsertSql(indvRowShape().head, indvRowShape().rowMarks, 1),
             indvRow(batch, RunFiguresItem, 1)},
            {multiRowInsertSql(statRowShape().head, statRowShape().rowMarks, 1),
             statRow(batch, RunFiguresItem)}};
        list << target(QStringLiteral("values and statistics with the run figures"),
                       withInserts(inserts, figures));
    }
    // The run-figures update is added on every engine, after the PostgreSQL combined form where
    // there is one.
    list << target(QStringLiteral("run figures"), figures);
}

// Runs the validation path on the check's batch: statistics, exclusion with a reason, an audit
// row, the audit-row count, then every delete from deleteBatchSql. Each statement binds the batch
// key from subjects.
void addValidation(QList<RelayStatement>& list, const StatementSubjects& s) {
    const QString reason = QStringLiteral("Travenor QC site check");
    list << target(QStringLiteral("validation statistics"),
                   {validationStatisticsSql(), {s.kcInspBatch}})
         << target(QStringLiteral("validation exclude"),
                   excludeBatchStatement(s.kcInspBatch, reason))
         << target(QStringLiteral("audit row"),
                   {auditInsertSql(),
                    {s.now, s.workstation, QString(""), QStringLiteral("Travenor QC (auto)"),
                     s.kcInspBatch, reason}})
         << target(QStringLiteral("deletion settled from its audit row"),
                   {HandledSamples::auditRowCountSql(), {s.kcInspBatch}});
    // Each delete is labelled by the third space-separated word of its text; for a text such as
    // "DELETE FROM t WHERE …" that word is t.
    for (const QString& sql : deleteBatchSql())
        list << target(QStringLiteral("validation delete ") + sql.section(u' ', 2, 2),
                       {sql, {s.kcInspBatch}});
}

// The duplicate test and the highest-relayed-key read look back one day from `now`. The SODIM read
// binds the device code and 0.
void addReads(QList<RelayStatement>& list, const Dialect& dialect, const StatementSubjects& s) {
    list << target(QStringLiteral("history"), {batchHistorySql(dialect), {s.deviceCode}})
         << target(QStringLiteral("duplicate test"),
                   {RelayedSamples::querySql(), {s.deviceCode, s.now.addDays(-1), s.now}})
         << target(QStringLiteral("newest batch"), {newestBatchSql(), {s.deviceCode}})
         << target(QStringLiteral("highest relayed key"),
                   {highestRelayedKeySql(true), {s.deviceCode, s.now.addDays(-1)}})
         << target(QStringLiteral("duplicate test (SODIM)"),
                   {sodimBatchesSql(), {s.deviceCode, 0}});
}

} // namespace

QList<RelayStatement> targetStatements(Engine engine, const StatementSubjects& subjects) {
    const Dialect dialect(engine);
    QList<RelayStatement> list;
    // A setting the server may refuse is left out: the relay works on without it.
    for (const SessionStatement& session : dialect.sessionStatements(DefaultQueryTimeoutSeconds))
        if (session.required)
            list << target(QStringLiteral("session ") + session.label, {session.sql, {}});
    addStatusRow(list, dialect, subjects);
    addLookUps(list, engine, subjects);
    // One run is built and shared by the run, header and rows groups, so they insert, look up and
    // update the same run.
    const MachineRunRow run = runOf(subjects);
    addRun(list, engine, run, subjects.kcRun);
    addHeader(list, dialect, run, subjects);
    addRows(list, dialect, run, subjects);
    addValidation(list, subjects);
    addReads(list, dialect, subjects);
    return list;
}

// Builds a source type's reads for key 0, each labelled with the type's name. When the key is
// text, "0" is bound; otherwise a null QString is used.
QList<RelayStatement> sourceStatements(Engine engine, const SourceType& type,
                                       const StatementSubjects& subjects) {
    const Dialect dialect(engine);
    const SampleKey key{0, type.KeyIsText ? QStringLiteral("0") : QString()};
    const QString name = type.dbSourceType + u' ';
    const SourceQuery scan = scanQuery(type, dialect);
    // The second scan is the paged form, bounded by the type's ScanSamples and `now`.
    const SourceQuery page = scanQuery(type, dialect, {type.ScanSamples, subjects.now});
    const SourceQuery header = headerQuery(type, dialect, key, subjects.now);
    const SourceQuery rows = indvQuery(type, key);
    QList<RelayStatement> list{source(name + QStringLiteral("scan"), {scan.sql, scan.values}),
                               source(name + QStringLiteral("scan page"), {page.sql, page.values}),
                               source(name + QStringLiteral("header"), {header.sql, header.values}),
                               source(name + QStringLiteral("values"), {rows.sql, rows.values})};
    // The stored-since query is added only for types whose key grows with insertion. The
    // reservation updates are added only for types that reserve rows.
    if (type.KeyGrowsWithInsertion) {
        const SourceQuery late = insertedSinceQuery(type, dialect, 0, type.ScanSamples);
        list << source(name + QStringLiteral("stored since"), {late.sql, late.values});
    }
    if (type.reservesRows)
        list << source(name + QStringLiteral("sample taken"), {reserveSampleSql(), {0}})
             << source(name + QStringLiteral("rows taken"), {reserveRodSql(), {0, 0}});
    return list;
}

QList<RelayStatement> relayStatements(Engine targetEngine, Engine sourceEngine,
                                      const SourceType& sourceType,
                                      const StatementSubjects& subjects) {
    // The target statements come first, then the source statements.
    return targetStatements(targetEngine, subjects) +
           sourceStatements(sourceEngine, sourceType, subjects);
}

// Fixed placeholder subjects and a fixed date keep the listing the same from run to run. The keys
// keep their default of 1.
QString statementListing(Engine engine, const QList<RelayStatement>& extra) {
    StatementSubjects subjects{QStringLiteral("WS"), QStringLiteral("DEVICE"),
                               QStringLiteral("MACHINE"), QStringLiteral("PRODUCT"),
                               QDateTime(QDate(2000, 1, 1), QTime(0, 0))};
    QList<RelayStatement> all = targetStatements(engine, subjects);
    // Every source type is listed with ScanSamples set to 20, instead of its own value, on the
    // same engine as the target.
    for (SourceType type : sourceTypes()) {
        type.ScanSamples = 20;
        all += sourceStatements(engine, type, subjects);
    }
    all += extra;
    const Dialect dialect(engine);
    QString text;
    QSet<QString> listed;
    for (const RelayStatement& statement : all) {
        // Duplicate texts are skipped by their SQL alone, so the first label and values of a
        // repeated text are the ones listed.
        if (listed.contains(statement.statement.sql))
            continue;
        listed.insert(statement.statement.sql);
        // As Database sends it: date-time marks typed on SQL Server.
        text += QStringLiteral("-- ") + statement.label + u'\n' +
                dialect.typedMarks(statement.statement.sql, statement.statement.values) +
                QStringLiteral("\nGO\n");
    }
    return text;
}

} // namespace tqc
