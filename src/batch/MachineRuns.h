#pragma once

#include "db/Database.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <optional>

namespace tqc {

// What a batch writes into its machine run: one run per machine, calendar day of the sample and
// machine activation.
struct MachineRunRow {
    QString kcMachine;
    QDate sampleDay;
    QDateTime activation; // MachineActivation; invalid while no machine has been mapped
    QString kcProduct;
    QString strProductDesc;
    qint32 kcProfile = 0;
    QString kcUDF1;
    QString kcUDF2;
    QString strSource; // DeviceCode
};

// The run's day (the sample's day at 00:00:00) and report day (at 00:00:01).
QDateTime runDateOf(const QDate& sampleDay);
QDateTime reportDateOf(const QDate& sampleDay);

// The run's identity as a WHERE criterion with its values; a null activation matches only NULL.
struct RunCriterion {
    QString sql;
    QVariantList values;
};
RunCriterion machineRunCriterion(const MachineRunRow& run);

// The statements findOrAddMachineRun sends: the look-up of the run's kcRun (locking the row where
// the engine allows), the lock of a run the look-up did not lock (empty where the look-up locks)
// and the insert of a run that is not there yet.
QString machineRunLookUpSql(Engine engine, const RunCriterion& criterion);
QString machineRunLockSql(Engine engine);
SqlStatement machineRunInsert(Engine engine, const MachineRunRow& run,
                              const RunCriterion& criterion);

// The run of the machine, day and activation, found or added: its kcRun, or nothing on a failure
// (why in `error`). Call inside the save's transaction. Any number of relays sharing
// the machine get the same run: the run's identity is a unique key, a run another relay adds at
// the same moment is taken rather than duplicated, and the run row stays locked until the
// transaction ends, so the run's figures move on from every committed batch's. A machine without an
// activation date-time has its runs with a null dtActivation.
std::optional<qint32> findOrAddMachineRun(Database& target, const MachineRunRow& run,
                                          DbError& error);

// The update that rewrites the run with the batch's product, description, profile, user-defined
// fields and device, and recounts its figures from its batches as they stand (validation's
// outcome, and any exclusion or deletion by hand, included): intSamples counts the batches not
// excluded (ExType other than 1) with dtActivation set, dtLast is the newest of their dates (`now`
// while none counts), dtUpdated is `now`. Run it in the save's transaction, after
// findOrAddMachineRun has locked the run row, so that saves into one run recount one after the
// other.
SqlStatement machineRunUpdate(qint32 kcRun, const MachineRunRow& run, const QDateTime& now);

// The index that keeps the recount cheap in a run of any size: the counted batches of each run by
// date. The target's schema creates it; the site check warns when a database lacks it.
inline constexpr const char* RunCountIndex = "ix_xdatInspBatch_run_counted";

} // namespace tqc
