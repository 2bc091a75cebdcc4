#include "batch/MachineRuns.h"

#include "platform/ProgramIdentity.h"

namespace tqc {

namespace {

// The run's summary brought up to date with the batch just written, as assignments for "UPDATE
// xdatMachineRun SET" with their values. The run row is locked by the save's transaction, so the
// figures move on from those of the last save without reading the run's batches: a save costs
// the same in a run of ten thousand as in a new one. A counted batch adds one and may become the
// newest; dtLast is `now` while no batch is counted. The same text on every engine.
SqlStatement summaryAssignments(const std::optional<QDateTime>& countedBatchDate,
                                const QDateTime& now) {
    if (!countedBatchDate)
        return {QStringLiteral("intSamples = COALESCE(intSamples, 0), "
                               "dtLast = CASE WHEN COALESCE(intSamples, 0) = 0 THEN ? "
                               "ELSE dtLast END"),
                {now}};
    return {QStringLiteral("intSamples = COALESCE(intSamples, 0) + 1, "
                           "dtLast = CASE WHEN COALESCE(intSamples, 0) = 0 OR dtLast IS NULL "
                           "OR dtLast < ? THEN ? ELSE dtLast END"),
            {*countedBatchDate, *countedBatchDate}};
}

// kcRun, an invalid QVariant when there is no run, nothing on a failure.
std::optional<QVariant> findRun(Database& target, const RunCriterion& criterion) {
    return target.queryValue(machineRunLookUpSql(target.engine(), criterion), criterion.values);
}

// Locks the run row where the look-up did not: a relay saving into the same run waits here until
// this transaction ends.
bool lockRun(Database& target, qint32 kcRun) {
    const QString sql = machineRunLockSql(target.engine());
    return sql.isEmpty() || target.exec(sql, {kcRun});
}

} // namespace

QString machineRunLookUpSql(Engine engine, const RunCriterion& criterion) {
    switch (engine) {
    case Engine::Postgres:
        // The look-up also locks the run row, saving a round trip on every save into an existing
        // run.
        return QStringLiteral("UPDATE xdatMachineRun SET kcRun = kcRun WHERE %1 RETURNING kcRun")
            .arg(criterion.sql);
    case Engine::SqlServer:
        // SQL Server refuses any assignment to an IDENTITY column, kcRun among them: the read
        // takes the update lock itself and holds it (or, with no run yet, the key range) to the
        // end of the transaction.
        return QStringLiteral("SELECT kcRun FROM xdatMachineRun WITH (UPDLOCK, HOLDLOCK, ROWLOCK) "
                              "WHERE %1")
            .arg(criterion.sql);
    case Engine::Sqlite:
        break;
    }
    return QStringLiteral("SELECT kcRun FROM xdatMachineRun WHERE %1").arg(criterion.sql);
}

QString machineRunLockSql(Engine engine) {
    // SQLite's write lock covers the whole file: the first write of the transaction takes it.
    return engine == Engine::Sqlite
               ? QStringLiteral("UPDATE xdatMachineRun SET kcRun = kcRun WHERE kcRun = ?")
               : QString();
}

SqlStatement machineRunInsert(Engine engine, const MachineRunRow& run,
                              const RunCriterion& criterion) {
    // Added unless the run's identity is taken. PostgreSQL and SQLite skip a row that collides
    // with the unique key (waiting for a transaction that holds it); SQL Server keeps the
    // identity's key range locked from the test to the end of the transaction.
    const QString columns = QStringLiteral("kcMachine, dtRunDate, dtRepDate, dtActivation");
    const QVariantList row{run.kcMachine, runDateOf(run.sampleDay), reportDateOf(run.sampleDay),
                           run.activation};
    if (engine == Engine::SqlServer)
        return {QStringLiteral("INSERT INTO xdatMachineRun (%1) SELECT ?, ?, ?, ? WHERE NOT "
                               "EXISTS (SELECT 1 FROM xdatMachineRun WITH (UPDLOCK, HOLDLOCK) "
                               "WHERE %2)")
                    .arg(columns, criterion.sql),
                row + criterion.values};
    return {QStringLiteral("INSERT INTO xdatMachineRun (%1) VALUES (?, ?, ?, ?) "
                           "ON CONFLICT DO NOTHING")
                .arg(columns),
            row};
}

RunCriterion machineRunCriterion(const MachineRunRow& run) {
    RunCriterion criterion{QStringLiteral("kcMachine = ? AND dtRunDate = ? AND "),
                           {run.kcMachine, runDateOf(run.sampleDay)}};
    if (run.activation.isValid()) {
        criterion.sql += QStringLiteral("dtActivation = ?");
        criterion.values << run.activation;
    } else {
        criterion.sql += QStringLiteral("dtActivation IS NULL");
    }
    return criterion;
}

QDateTime runDateOf(const QDate& sampleDay) {
    return QDateTime(sampleDay, QTime(0, 0));
}

QDateTime reportDateOf(const QDate& sampleDay) {
    return QDateTime(sampleDay, QTime(0, 0, 1));
}

std::optional<qint32> findOrAddMachineRun(Database& target, const MachineRunRow& run,
                                          DbError& error) {
    const RunCriterion criterion = machineRunCriterion(run);
    auto kcRun = findRun(target, criterion);
    if (kcRun && !kcRun->isValid()) {
        // Added unless another relay's transaction holds the same run: the insert then waits for
        // it and adds nothing, and the second look finds the run it committed.
        const SqlStatement insert = machineRunInsert(target.engine(), run, criterion);
        const bool inserted = target.exec(insert.sql, insert.values);
        kcRun = inserted ? findRun(target, criterion) : std::nullopt;
    }
    if (!kcRun) {
        error = target.lastError();
        return std::nullopt;
    }
    if (!kcRun->isValid()) {
        error = {programTitle(), QStringLiteral("0"),
                 QStringLiteral("No generated key returned for xdatMachineRun: the run of "
                                "machine %1 was not added")
                     .arg(run.kcMachine)};
        return std::nullopt;
    }
    const qint32 key = kcRun->toInt();
    if (!lockRun(target, key)) {
        error = target.lastError();
        return std::nullopt;
    }
    return key;
}

SqlStatement machineRunUpdate(qint32 kcRun, const MachineRunRow& run,
                              const std::optional<QDateTime>& countedBatchDate,
                              const QDateTime& now) {
    const SqlStatement summary = summaryAssignments(countedBatchDate, now);
    return {QStringLiteral("UPDATE xdatMachineRun SET kcProduct = ?, strProductDesc = ?, "
                           "kcProfile = ?, kcUDF1 = ?, kcUDF2 = ?, %1, dtUpdated = ?, "
                           "strSource = ? WHERE kcRun = ?")
                .arg(summary.sql),
            QVariantList{run.kcProduct, run.strProductDesc, run.kcProfile, run.kcUDF1, run.kcUDF2} +
                summary.values + QVariantList{now, run.strSource, kcRun}};
}

} // namespace tqc
