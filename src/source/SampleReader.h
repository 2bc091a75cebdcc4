#pragma once

#include "source/AcquisitionContext.h"
#include "source/BatchRecord.h"
#include "source/SourceQueries.h"

#include <QDateTime>
#include <QSqlRecord>

#include <functional>

namespace tqc {

class BatchDefaults;

// What sample reading needs of the batch persistence and the history display; the composition
// root plugs in the batch saver and the history grid.
struct BatchSteps {
    // The save itself records a sample deleted by validation in HandledSamples.
    std::function<SaveOutcome(const BatchRecord& record)> SaveNewBatch;
    // Marks every row of a SODIM sample as taken.
    std::function<void(qint32 reservedCounter)> setReservedFlag;
    std::function<void()> UpdateHistory;
    // The Batch ID of the history's first row, as the last UpdateHistory left it.
    std::function<qint32()> shownBatchId;
};

// What became of one new sample.
enum class SampleOutcome {
    Completed,        // a batch was written (validation may have excluded or deleted it since)
    Canceled,         // its machine is unknown or there is no default product (SampleCanceled)
    NoMachine,        // the source names no machine: nothing written, offered again next scan
    NotFound,         // its header row is gone, or is not one to relay: nothing written
    SourceUnreadable, // the header could not be read: nothing written, retried next scan
    TargetUnreadable, // the target could not be read: nothing written, retried next scan
    SaveFailed,       // the save committed nothing: retried next scan
    DataRefused,      // a data tag the target cannot hold (see reason): nothing written
};

struct ProcessedSample {
    SampleOutcome outcome = SampleOutcome::NotFound;
    // With Completed: the history's first Batch ID after the refresh, which the completion line
    // quotes. It is the batch written unless validation deleted that one.
    qint32 shownBatchId = 0;
    // With DataRefused: why, in plain words.
    QString reason = {};
    // With SaveFailed: the failure may pass by itself (a lock, a time-out), whatever the data.
    bool mayPass = false;
};

// ProcessBatch: reads one new sample's header row, decides its data tags, resolves the
// measurement mapping and the machine's defaults, and hands the batch record to the save.
class SampleReader {
public:
    SampleReader(AcquisitionContext context, BatchDefaults& defaults, BatchSteps steps);

    // The key and time as the scan found them (storedTime: the time stamp as the source gave
    // it, which the header query matches exactly). A canceled SODIM sample is reserved so that
    // it leaves the scan; other canceled samples stay in the source and are offered again.
    ProcessedSample ProcessBatch(SampleKey key, const QDateTime& dtSourceDate,
                                 const QVariant& storedTime = {});

    // setReservedFlag for a sample of a type that reserves rows (SODIM): every row taken, so it
    // leaves the scan (the flag may be set again, to the same effect). Other types reserve
    // nothing.
    void reserveSodimSample(const SampleKey& key);

private:
    // The text of a header column; "" for Null, and for a column the row lacks (logged).
    QString headerText(const QSqlRecord& header, const QString& column);
    QString tag(const QSqlRecord& header, qint16 option, const QString& field,
                const QString& defaultValue);
    // Why one of the tags the header gives cannot be written; empty when all can.
    QString headerTagFault(const QSqlRecord& header) const;
    BatchRecord batchRecord(const QSqlRecord& header, const QString& machine);
    ProcessedSample save(const BatchRecord& record);
    void logStep(int step);

    AcquisitionContext m_context;
    BatchDefaults& m_batchDefaults;
    BatchSteps m_steps;
};

// A text key without the braces some sources put around it.
QString withoutBraces(QString key);

} // namespace tqc
