#pragma once

#include "batch/IndividualValues.h"
#include "batch/MachineRuns.h"
#include "db/Database.h"
#include "platform/Clock.h"
#include "source/BatchRecord.h"
#include "source/MappedItems.h"
#include "source/MeasurementMapping.h"
#include "source/SourceValues.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace tqc {

struct Settings;
struct SourceType;
struct CurrentDefaults;
struct SaveLookUps;
struct WorkstationIdentity;
class HandledSamples;
class EventBox;
class DiagnosticLogs;
class StepTimer;

// Writes one source sample into the target as an inspection batch: its machine run, the header,
// one value per source row and mapped item, the statistics, the validation outcome (delete with an
// audit row, or exclude) and the run's sample count, all in one target transaction that is
// committed whole or not at all. After the commit it marks the source rows taken where the source
// type reserves rows (SODIM).
class BatchSaver {
public:
    // The references must outlive this object; settings and mapping are read at every save.
    BatchSaver(const Settings& settings, const ResolvedMapRows& mapping, Database& targetConnection,
               Database& sourceConnection, const SourceType& sourceType,
               const CurrentDefaults& defaults, HandledSamples& handled, EventBox& events,
               DiagnosticLogs& logs, const WorkstationIdentity& workstation, const Clock& clock);

    // Failed means nothing was committed: the sample stays in the source for the next scan.
    SaveOutcome SaveNewBatch(const BatchRecord& batch);

    // Marks every row of a canceled SODIM sample taken, so later scans skip it. Failures are not
    // reported (the next scan cancels the sample again); false when the rows stay free.
    bool setReservedFlag(qint32 reservedCounter);

    // When the scan began to process the current sample: relayDelay counts from here.
    void setSampleStart(const QDateTime& sampleStart) { m_sampleStart = sampleStart; }

    // kcInspBatch written by the last save (also when validation deleted it); 0 when it failed.
    qint32 lastSavedBatchId() const { return m_lastBatch; }
    // Whole seconds the last sample took from sampleStart to the end of its save.
    qint16 relayDelay() const { return m_relayDelay; }
    // Why the last batch failed validation; empty when it passed.
    const QString& validationSummary() const { return m_validationText; }

private:
    // A failure as the message log names it: the window (or module), procedure and line.
    struct StepFailure {
        QString form;
        QString procedure;
        int line = 0;
        DbError error;
    };
    // What the save wrote: its run and batch keys, and what validation made of the batch.
    struct WrittenBatch {
        qint32 kcRun = 0;
        qint32 kcInspBatch = 0;
        SaveOutcome outcome = SaveOutcome::Saved;
    };

    struct SavePlan;

    SaveOutcome save(const BatchRecord& batch, StepTimer& steps);
    // The sample's values from its source rows; false when they cannot be read.
    bool readValues(const BatchRecord& batch, const QList<MappedItem>& items, SampleValues& sample);
    // One transaction of the save; false when nothing was committed (why in m_failure).
    bool commitBatch(const BatchRecord& batch, const QDateTime& sampleTime,
                     const QList<MappedItem>& items, const SampleValues& sample,
                     const SaveLookUps& lookUps, StepTimer& steps, WrittenBatch& saved);
    bool writeBatch(const BatchRecord& batch, const QDateTime& sampleTime, SavePlan& plan,
                    StepTimer& steps, WrittenBatch& saved);
    // The values, statistics, validation and the run's figures, after the header.
    bool writeRows(const BatchRecord& batch, const QDateTime& sampleTime, const MachineRunRow& run,
                   const QDateTime& now, SavePlan& plan, StepTimer& steps, WrittenBatch& saved);
    void reportNotNumbers(qint32 kcInspBatch, const SampleValues& sample);
    void reserveRods(const BatchRecord& batch, qint32 kcInspBatch, const QList<qint32>& rodIds);
    bool validates() const; // whether ValidationMode deletes or excludes failing batches
    bool applyValidation(const BatchRecord& batch, const QDateTime& sampleTime,
                         WrittenBatch& saved);

    bool fail(int step, const DbError& error);
    bool fail(int step, const QString& description);
    bool fail(const StepFailure& failure);
    SaveOutcome failed(const BatchRecord& batch);
    void report(const QString& eventLine, const StepFailure& failure);
    void updateRelayDelay(const QDateTime& entry);

    const Settings& m_settings;
    const ResolvedMapRows& m_mapping;
    Database& m_target;
    Database& m_source;
    const SourceType& m_sourceType;
    const CurrentDefaults& m_defaults;
    HandledSamples& m_handled;
    EventBox& m_events;
    DiagnosticLogs& m_logs;
    const WorkstationIdentity& m_workstation;
    const Clock& m_clock;

    QDateTime m_sampleStart;
    qint32 m_lastBatch = 0;
    qint16 m_relayDelay = 0;
    QString m_validationText;
    StepFailure m_failure; // why the current save failed
};

} // namespace tqc
