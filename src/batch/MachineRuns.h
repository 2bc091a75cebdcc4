#pragma once

#include "db/Database.h"

#include <QDate>
#include <QDateTime>
#include <QString>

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
QDateTime RunDay(const QDate& sampleDay);
QDateTime RepDay(const QDate& sampleDay);

// The run of the machine, day and activation: false on a database failure (text in
// target.lastError()), otherwise kcRun holds the run's key or nothing when there is none yet.
// A machine without an activation date-time has its runs with a null dtActivation.
bool FindMachineRun(Database& target, const MachineRunRow& run, std::optional<qint32>& kcRun);

// Adds the run (its machine, days and activation); returns kcRun, or nothing on a failure.
std::optional<qint32> AddMachineRun(Database& target, const MachineRunRow& run);

// Rewrites the run with the batch's product, description, profile, user-defined fields and
// device, and recounts it from its counted batches (ExType not 1, dtActivation set): intSamples,
// dtLast the newest of their dates (now when none is counted) and dtUpdated. Run after the
// batch is in the table.
bool UpdateMachineRun(Database& target, qint32 kcRun, const MachineRunRow& run,
                      const QDateTime& now);

// Recounts the run only (after a batch left it): as above, with dtLast kept when no batch is
// counted.
bool UpdateRunSummary(Database& target, qint32 kcRun, const QDateTime& now);

} // namespace tqc
