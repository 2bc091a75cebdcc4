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
    QDateTime activation; // MachineActivation; invalid when the machine has none
    QString kcProduct;
    QString strProductDesc;
    qint32 kcProfile = 0;
    QString kcUDF1;
    QString kcUDF2;
    QString strSource; // DeviceCode
};

// The run's day ("yyyy-MM-dd 00:00:00") and report day ("yyyy-MM-dd 00:00:01") of a sample.
QString RunDay(const QDate& sampleDay);
QString RepDay(const QDate& sampleDay);

// The run of the machine, day and activation: false on a database failure (text in
// target.lastError()), otherwise kcRun holds the run's key or nothing when there is none yet.
// A machine without an activation date-time has its runs with a null dtActivation.
bool FindMachineRun(Database& target, const MachineRunRow& run, std::optional<qint32>& kcRun);

// Rewrites the run found (or adds it when there is none) with the batch's product, description,
// profile and user-defined fields; intSamples is 0 until the summary. Returns kcRun, or nothing
// on a database failure.
std::optional<qint32> WriteMachineRun(Database& target, const MachineRunRow& run,
                                      std::optional<qint32> existing, const QDateTime& now);

// The counted batches of a run: ExType not 1 and dtActivation set.
struct RunSummary {
    int SampleCount = 0;
    QDateTime LastBatch; // invalid when no batch is counted
};
std::optional<RunSummary> CountRunBatches(Database& target, qint32 kcRun);

// intSamples = SampleCount, dtLast = LastBatch (kept when no batch is counted), dtUpdated = now.
bool WriteRunSummary(Database& target, qint32 kcRun, const RunSummary& summary,
                     const QDateTime& now);

} // namespace tqc
