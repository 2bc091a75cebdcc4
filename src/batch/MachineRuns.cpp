#include "batch/MachineRuns.h"

#include "platform/ProgramIdentity.h"

namespace tqc {

namespace {

// The run's summary recounted from its batches, as assignments for "UPDATE xdatMachineRun SET"
// with their values: a batch counts when it is not excluded and its machine was activated, so a
// batch excluded or deleted by hand drops out at the next save. dtLast is `now` while none counts.
// The index on the batches of a run by date (RunCountIndex) holds every column named here, so the
// count reads one range of the index alone and the newest date one entry. intSamples is 16-bit: a
// run of more batches than it holds shows the most it can, rather than failing every save into
// it. The same text on every engine.
SqlStatement summaryAssignments(qint32 kcRun, const QDateTime& now) {
    const QString counted = QStringLiteral(
        "FROM xdatInspBatch WHERE kcRun = ? AND ExType <> 1 AND dtActivation IS NOT NULL");
    return {QStringLiteral("intSamples = (SELECT CASE WHEN COUNT(*) > 32767 THEN 32767 ELSE "
                           "COUNT(*) END %1), dtLast = COALESCE((SELECT MAX(dtBatchDate) %1), ?)")
                .arg(counted),
            {kcRun, kcRun, now}};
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

SqlStatement machineRunUpdate(qint32 kcRun, const MachineRunRow& run, const QDateTime& now) {
    const SqlStatement summary = summaryAssignments(kcRun, now);
    return {QStringLiteral("UPDATE xdatMachineRun SET kcProduct = ?, strProductDesc = ?, "
                           "kcProfile = ?, kcUDF1 = ?, kcUDF2 = ?, %1, dtUpdated = ?, "
                           "strSource = ? WHERE kcRun = ?")
                .arg(summary.sql),
            QVariantList{run.kcProduct, run.strProductDesc, run.kcProfile, run.kcUDF1, run.kcUDF2} +
                summary.values + QVariantList{now, run.strSource, kcRun}};
}

} // namespace tqc
