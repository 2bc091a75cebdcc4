#include "batch/BatchSaver.h"

#include "batch/BatchAudit.h"
#include "batch/BatchHeader.h"
#include "batch/BatchStatistics.h"
#include "batch/BatchValidation.h"
#include "batch/IndividualValues.h"
#include "batch/MachineRuns.h"
#include "batch/SaveLookUps.h"
#include "batch/SourceReservation.h"
#include "db/TransientFailure.h"
#include "log/DiagnosticLogs.h"
#include "log/EventBox.h"
#include "log/StepTimer.h"
#include "platform/ProgramIdentity.h"
#include "settings/Settings.h"
#include "source/CurrentDefaults.h"
#include "source/HandledSamples.h"
#include "source/MappedItems.h"
#include "source/RelayedSamples.h"
#include "source/SourceQueries.h"
#include "source/SourceType.h"
#include "source/SourceValues.h"

#include <QHash>

#include <utility>

namespace tqc {

namespace {

const QString Procedure = QStringLiteral("SaveNewBatch");
const QString MainWindow = QStringLiteral("frmMain");
// The procedures inside the save that the message log names on their own.
const QString ValueProcedure = QStringLiteral("SaveIndv");
const QString StatisticsModule = QStringLiteral("Module");
const QString StatisticsProcedure = QStringLiteral("CalcBatchStats");
const QString AuditModule = QStringLiteral("Module");
const QString AuditProcedure = QStringLiteral("LogEventDelete");

enum ValidationModes { ValidationDelete = 1, ValidationExclude = 2 };

// The first day a SQL Server datetime column holds.
const QDate EarliestStoredDate(1753, 1, 1);

// The save's step labels ("SaveNewBatch - 001" ..), which are also the line numbers of its
// message-log rows, and the lines beyond them.
enum SaveStep {
    NoStep = 0,
    ProductProfile = 1,
    RunLookedUp = 2,
    RunFoundOrAdded = 3,
    RunWritten = 4,
    RunKeyRead = 5,
    HeaderOpened = 6,
    HeaderWritten = 7,
    HeaderKeyRead = 8,
    SourceRowsRead = 9,
    ValuesWritten = 10,
    StatisticsWritten = 11,
    RunCounted = 12,
    RunSummaryWritten = 13,
    CommitLine = 14,
    ReservationLine = 15,
    ValidationLine = 16,
};
constexpr int ValueLoopLine = 10; // the step label after which the value loop ends

// Tags and codes are stored as text: an empty one as '' like the others, never as NULL.
QString text(const QString& value) {
    return value.isNull() ? QStringLiteral("") : value;
}

SampleKey sampleKeyOf(const BatchRecord& batch) {
    return {batch.SourceID, batch.AltSourceID};
}

QString sampleKeyText(const BatchRecord& batch) {
    return sampleKeyOf(batch).text();
}

// The sample number of a text-keyed sample: the time of day it was saved, as hhmmss.
qint32 timeOfDayNumber(const QDateTime& now) {
    return now.toString(QStringLiteral("HHmmss")).toInt();
}

// The values of each mapped item in mapping-row order (an item mapped twice, twice).
QList<ItemValues> valuesOfItems(const QList<MappedItem>& items, const QList<IndvValue>& values) {
    QHash<qint16, QList<double>> byItem;
    for (const IndvValue& value : values)
        byItem[value.kcInspItem].append(value.InspValue);
    QList<ItemValues> result;
    for (const MappedItem& item : items)
        result.append({item.kcInspItem, byItem.value(item.kcInspItem)});
    return result;
}

} // namespace

// What a save reads and sets up before its transaction: the sample's values, the look-ups (unless
// the header's insert reads them) and the inserts it repeats. The inserts' statements outlive the
// transaction, so a failure inside it is rolled back before they are released.
struct BatchSaver::SavePlan {
    QList<MappedItem> items;
    SampleValues sample;
    SaveLookUps lookUps;
    RowInserter indvInsert;
    RowInserter statInsert;
};

BatchSaver::BatchSaver(const Settings& settings, const ResolvedMapRows& mapping,
                       Database& targetConnection, Database& sourceConnection,
                       const SourceType& sourceType, const CurrentDefaults& defaults,
                       HandledSamples& handled, EventBox& events, DiagnosticLogs& logs,
                       const WorkstationIdentity& workstation, const Clock& clock)
    : m_settings(settings)
    , m_mapping(mapping)
    , m_target(targetConnection)
    , m_source(sourceConnection)
    , m_sourceType(sourceType)
    , m_defaults(defaults)
    , m_handled(handled)
    , m_events(events)
    , m_logs(logs)
    , m_workstation(workstation)
    , m_clock(clock) {}

SaveOutcome BatchSaver::SaveNewBatch(const BatchRecord& batch) {
    const QDateTime entry = m_clock.now();
    StepTimer steps(m_logs, m_settings.misc.DebugWindow);
    m_lastBatch = 0;
    m_validationText.clear();
    const SaveOutcome outcome = save(batch, steps);
    updateRelayDelay(entry);
    if (steps.isOn())
        m_logs.logPerformance(MainWindow, Procedure, entry, m_clock.now());
    return outcome;
}

bool BatchSaver::setReservedFlag(qint32 reservedCounter) {
    return tqc::setReservedFlag(m_source, reservedCounter);
}

SaveOutcome BatchSaver::save(const BatchRecord& batch, StepTimer& steps) {
    const QDateTime sampleTime = dateTimeFromDb(batch.dtBatchDate);
    if (!sampleTime.isValid()) {
        fail(NoStep,
             QStringLiteral("The sample time \"%1\" is not a date-time").arg(batch.dtBatchDate));
        return failed(batch);
    }
    // SQL Server's datetime cannot hold an earlier day: such a sample would fail at the server at
    // every retry. It is refused here, on every engine, as a fault of the sample.
    if (sampleTime.date() < EarliestStoredDate) {
        fail(NoStep, QStringLiteral("The sample time \"%1\" is before %2, the earliest date the QC "
                                    "database stores")
                         .arg(batch.dtBatchDate, EarliestStoredDate.toString(Qt::ISODate)));
        return failed(batch);
    }
    const MappedItems mapped = activeMappedItems(m_mapping);
    if (!mapped.error.isEmpty()) {
        fail(NoStep, mapped.error);
        return failed(batch);
    }

    // Read before the transaction: the header carries the batch size, and the target is held
    // no longer than the writing takes.
    SampleValues sample;
    if (!readValues(batch, mapped.items, sample))
        return failed(batch);
    SaveLookUps lookUps;
    if (!headerReadsLookUps(m_target)) {
        auto found = lookUpForSave(m_target, text(batch.kcProduct), mapped.items);
        if (!found) {
            fail(ProductProfile, m_target.lastError());
            return failed(batch);
        }
        lookUps = std::move(*found);
    }
    steps.step(Procedure, ProductProfile);

    WrittenBatch saved;
    bool committed = commitBatch(batch, sampleTime, mapped.items, sample, lookUps, steps, saved);
    // The server chose this transaction as a deadlock's victim and rolled it back: the other
    // one goes ahead, so the save is tried again at once rather than a whole cycle later.
    if (!committed && isDeadlockVictim(m_failure.error))
        committed = commitBatch(batch, sampleTime, mapped.items, sample, lookUps, steps, saved);
    if (!committed)
        return failed(batch);
    if (saved.outcome == SaveOutcome::DeletedByValidation)
        m_handled.confirm(sampleTime, sampleKeyOf(batch));
    m_lastBatch = saved.kcInspBatch;
    reportNotNumbers(saved.kcInspBatch, sample);

    if (m_sourceType.reservesRows)
        reserveRods(batch, saved.kcInspBatch, sample.rodIds);
    return saved.outcome;
}

bool BatchSaver::commitBatch(const BatchRecord& batch, const QDateTime& sampleTime,
                             const QList<MappedItem>& items, const SampleValues& sample,
                             const SaveLookUps& lookUps, StepTimer& steps, WrittenBatch& saved) {
    SavePlan plan{items, sample, lookUps, indvInserter(m_target), statInserter(m_target)};
    saved = {};
    if (!m_target.begin())
        return fail(RunLookedUp, m_target.lastError());
    const bool written = writeBatch(batch, sampleTime, plan, steps, saved);
    if (written && m_target.commit())
        return true;
    if (written)
        fail(CommitLine, m_target.lastError());
    m_target.rollback();
    // A deletion that failed before its commit is offered again. One whose commit failed on a
    // server may have committed all the same (the connection went during it): it stays pending
    // and the next scan settles it from the audit row. An SQLite file's failed commit is rolled
    // back for certain, and its batch key may be given again, so that one is offered again too.
    const bool surelyRolledBack = !written || m_target.engine() == Engine::Sqlite;
    if (saved.outcome == SaveOutcome::DeletedByValidation && surelyRolledBack)
        m_handled.remove(sampleTime, sampleKeyOf(batch));
    m_validationText.clear();
    return false;
}

bool BatchSaver::writeBatch(const BatchRecord& batch, const QDateTime& sampleTime, SavePlan& plan,
                            StepTimer& steps, WrittenBatch& saved) {
    MachineRunRow run{text(batch.kcMachine),
                      sampleTime.date(),
                      m_defaults.MachineActivation,
                      text(batch.kcProduct),
                      text(m_defaults.DefaultProductDesc),
                      plan.lookUps.kcProfile,
                      text(batch.kcUDF1),
                      text(batch.kcUDF2),
                      batchDevice(m_settings.mapping.DeviceCode)};
    const QDateTime now = m_clock.now();
    BatchHeaderRow header{
        batchHeaderColumns(),
        {sampleTime, run.kcMachine, run.kcProduct, run.strSource, run.kcUDF1, run.kcUDF2,
         m_sourceType.KeyIsText ? timeOfDayNumber(now) : batch.SourceID, now, run.activation, 0}};
    if (const auto size = batchSizeOf(valuesOfItems(plan.items, plan.sample.values))) {
        header.columns << QStringLiteral("intBatchSize");
        header.values << *size;
    }
    const WrittenHeader written = writeBatchHeader(m_target, run, header, plan.items, plan.lookUps);
    if (written.failure == WrittenHeader::Failure::Run)
        return fail(RunLookedUp, written.error);
    if (written.failure == WrittenHeader::Failure::Header)
        return fail(HeaderWritten, written.error);
    for (const SaveStep step :
         {RunLookedUp, RunFoundOrAdded, RunWritten, RunKeyRead, HeaderOpened, HeaderWritten})
        steps.step(Procedure, step);
    run.kcProfile = plan.lookUps.kcProfile;
    saved.kcRun = written.kcRun;
    saved.kcInspBatch = written.kcInspBatch;
    steps.step(Procedure, HeaderKeyRead);
    // The sample's rows were read before the transaction; their step keeps its place in the
    // save's account, before the values it gives.
    steps.step(Procedure, SourceRowsRead);
    return writeRows(batch, sampleTime, run, now, plan, steps, saved);
}

bool BatchSaver::writeRows(const BatchRecord& batch, const QDateTime& sampleTime,
                           const MachineRunRow& run, const QDateTime& now, SavePlan& plan,
                           StepTimer& steps, WrittenBatch& saved) {
    if (!SaveIndv(plan.indvInsert, saved.kcInspBatch, plan.lookUps.formats, plan.sample.values,
                  steps))
        return fail({MainWindow, ValueProcedure, 0, m_target.lastError()});
    if (!CalcBatchStats(plan.statInsert, saved.kcInspBatch,
                        valuesOfItems(plan.items, plan.sample.values), plan.lookUps.formats))
        return fail({StatisticsModule, StatisticsProcedure, 0, m_target.lastError()});

    // The run is recounted after validation. Without validation nothing reads the new rows
    // before the run's update, so the values and statistics still held back go with it: one
    // round trip on PostgreSQL.
    if (validates()) {
        if (!plan.indvInsert.flush())
            return fail({MainWindow, ValueProcedure, 0, m_target.lastError()});
        steps.step(Procedure, ValuesWritten);
        if (!plan.statInsert.flush())
            return fail({StatisticsModule, StatisticsProcedure, 0, m_target.lastError()});
        steps.step(Procedure, StatisticsWritten);
        if (!applyValidation(batch, sampleTime, saved))
            return false;
        const SqlStatement runUpdate = machineRunUpdate(saved.kcRun, run, now);
        if (!m_target.exec(runUpdate.sql, runUpdate.values))
            return fail(RunCounted, m_target.lastError());
    } else {
        if (!writeWithInserts(m_target, {&plan.indvInsert, &plan.statInsert},
                              machineRunUpdate(saved.kcRun, run, now)))
            return fail(RunCounted, m_target.lastError());
        steps.step(Procedure, ValuesWritten);
        steps.step(Procedure, StatisticsWritten);
    }
    steps.step(Procedure, RunCounted);
    steps.step(Procedure, RunSummaryWritten);
    return true;
}

bool BatchSaver::readValues(const BatchRecord& batch, const QList<MappedItem>& items,
                            SampleValues& sample) {
    SourceValues read =
        readSourceValues(m_source, m_sourceType, {batch.SourceID, batch.AltSourceID}, items);
    switch (read.failure) {
    case SourceValues::Failure::SourceUnreadable:
        return fail(SourceRowsRead, m_source.lastError());
    case SourceValues::Failure::RowsMisfit:
        return fail(ValuesWritten, read.misfit);
    case SourceValues::Failure::None:
        break;
    }
    sample = std::move(read.sample);
    return true;
}

void BatchSaver::reportNotNumbers(qint32 kcInspBatch, const SampleValues& sample) {
    if (sample.notNumbers.isEmpty())
        return;
    for (const QString& description : sample.notNumbers)
        m_logs.reportError(MainWindow, Procedure, ValueLoopLine, programTitle(),
                           QStringLiteral("0"), description);
    QStringList columns = sample.notNumberColumns;
    columns.removeDuplicates();
    m_events.appendEventLine(QStringLiteral("Batch %1 saved without %2 value(s) that are not "
                                            "numbers (column %3)")
                                 .arg(kcInspBatch)
                                 .arg(sample.notNumbers.size())
                                 .arg(columns.join(QStringLiteral(", "))));
}

void BatchSaver::reserveRods(const BatchRecord& batch, qint32 kcInspBatch,
                             const QList<qint32>& rodIds) {
    if (reserveSampleRods(m_source, batch.SourceID, rodIds))
        return;
    report(QStringLiteral("Batch %1 saved, but the source rows of sample %2 could not be marked "
                          "as taken: %3")
               .arg(kcInspBatch)
               .arg(sampleKeyText(batch), m_source.lastError().description),
           {MainWindow, Procedure, ReservationLine, m_source.lastError()});
}

bool BatchSaver::validates() const {
    const qint16 mode = m_settings.mapping.ValidationMode;
    return mode == ValidationDelete || mode == ValidationExclude;
}

bool BatchSaver::applyValidation(const BatchRecord& batch, const QDateTime& sampleTime,
                                 WrittenBatch& saved) {
    const qint16 mode = m_settings.mapping.ValidationMode;
    const ValidationOutcome check = checkValidationFailed(m_target, saved.kcInspBatch, m_mapping);
    if (!check.failed)
        return true;
    m_validationText = QStringLiteral("Validation Parameters Exceeded: ") + check.ValidationText;
    if (mode == ValidationExclude) {
        if (!excludeBatch(m_target, saved.kcInspBatch, m_validationText))
            return fail(ValidationLine, m_target.lastError());
        saved.outcome = SaveOutcome::Excluded;
        return true;
    }

    m_validationText = QStringLiteral("Machine: ") + batch.kcMachine + QStringLiteral("Product: ") +
                       batch.kcProduct + QStringLiteral("Device: ") +
                       m_settings.mapping.DeviceCode + QStringLiteral("    ") + m_validationText;
    if (!deleteBatch(m_target, saved.kcInspBatch))
        return fail(ValidationLine, m_target.lastError());
    if (!logEventDelete(m_target, saved.kcInspBatch, m_validationText, m_workstation,
                        m_clock.now()))
        return fail({AuditModule, AuditProcedure, 0, m_target.lastError()});
    // The duplicate test no longer finds the batch: without this the sample would be relayed,
    // deleted and audited again at every scan, and after every restart.
    if (!m_handled.addPending(sampleTime, sampleKeyOf(batch), saved.kcInspBatch)) {
        m_handled.remove(sampleTime, sampleKeyOf(batch));
        return fail(ValidationLine, QStringLiteral("The handled samples file \"%1\" could not be "
                                                   "written")
                                        .arg(m_handled.filePath()));
    }
    saved.outcome = SaveOutcome::DeletedByValidation;
    return true;
}

bool BatchSaver::fail(int step, const DbError& error) {
    return fail({MainWindow, Procedure, step, error});
}

bool BatchSaver::fail(const StepFailure& failure) {
    m_failure = failure;
    return false;
}

bool BatchSaver::fail(int step, const QString& description) {
    return fail(step, DbError{programTitle(), QStringLiteral("0"), description});
}

SaveOutcome BatchSaver::failed(const BatchRecord& batch) {
    report(QStringLiteral("Sample %1 failed, nothing saved: %2")
               .arg(sampleKeyText(batch), m_failure.error.description),
           m_failure);
    return isTransientFailure(m_failure.error) ? SaveOutcome::FailedForNow : SaveOutcome::Failed;
}

void BatchSaver::report(const QString& eventLine, const StepFailure& failure) {
    const DbError& error = failure.error;
    m_logs.reportError(failure.form, failure.procedure, qint16(failure.line), error.source,
                       error.number, error.description);
    m_events.appendEventLine(eventLine);
}

void BatchSaver::updateRelayDelay(const QDateTime& entry) {
    const QDateTime start = m_sampleStart.isValid() ? m_sampleStart : entry;
    const qint64 seconds = secondBoundariesBetween(start, m_clock.now());
    if (std::in_range<qint16>(seconds))
        m_relayDelay = qint16(seconds);
}

} // namespace tqc
