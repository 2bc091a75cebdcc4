#pragma once

#include "source/AcquisitionContext.h"
#include "source/FailedSamples.h"
#include "source/SampleReader.h"
#include "source/ScannedSample.h"

#include <QSet>
#include <QString>

namespace tqc {

class EventBox;

// The event lines of the scan.
namespace ScanLines {
inline const QString NoSamples = QStringLiteral("No samples detected");
inline const QString Processing = QStringLiteral("Processing new batch");
inline const QString Canceled = QStringLiteral("Sample canceled");
inline const QString TargetUnreadable =
    QStringLiteral("Target database could not be read: sample left for the next scan");
inline const QString SourceUnreadable =
    QStringLiteral("Source database could not be read: sample left for the next scan");
inline const QString SaveFailed =
    QStringLiteral("Sample failed: not saved, will retry at next scan");
inline const QString NoMachine = QStringLiteral("Sample skipped: no machine given by the source");
inline const QString NotFound = QStringLiteral("Sample skipped: not found in the source");
inline const QString UnknownSourceType = QStringLiteral(
    "No scan: [Data Mapping] dbSourceType=%1 is not a source type (settings mistake)");
// The scan query failed on a source that still answers; the error follows.
inline const QString ScanFailed = QStringLiteral("Source db scan query failed: ");
// A sample that failed for a reason in its data: its key, the reason, the retry interval.
inline const QString DataRefused =
    QStringLiteral("Sample %1 not saved: %2. Next try in %3 minutes");
inline const QString DataFailed =
    QStringLiteral("Sample %1 failed for a reason in its data (see above). Next try in %2 minutes");
inline const QString StoredLate =
    QStringLiteral("Samples stored late: %1 not relayed yet, %2 of them in this scan");
inline const QString CatchingUp =
    QStringLiteral("Catching up: %1 earlier samples not relayed yet, %2 of them in this scan");
inline const QString FutureSamples =
    QStringLiteral("The source holds samples dated in the future (the newest %1): they are left "
                   "out of the scan until their time has come");
inline const QString UnreadableTime =
    QStringLiteral("Sample %1 skipped: its time stamp \"%2\" cannot be read");
inline const QString NoTimeIndex =
    QStringLiteral("The source has no index on %1 of %2: every scan reads the whole table");
inline const QString Stopped = QStringLiteral("Scan ended early: the program is closing");
inline const QString PutOffLetGo =
    QStringLiteral("Sample %1, stored late and put off, is offered no more: at most %2 such "
                   "samples are remembered");
inline const QString KeysStartedOver =
    QStringLiteral("The source's keys now end below %1 (its database was replaced or emptied): "
                   "samples stored late are looked for afresh");
} // namespace ScanLines

// Whether a connection answers the simplest query: a failure on it then was not the connection's.
bool answers(Database& db);

// What the scan tells the operator (event lines) and the message log about what it found: what
// became of each new sample, a failed scan query, samples dated in the future, a scanned table
// without an index on its time, a time stamp that cannot be read. Whatever would repeat at every
// scan is said once. A sample that failed for a reason in its data is held here until its retry
// is due.
class ScanReport {
public:
    ScanReport(AcquisitionContext context, EventBox& events);

    // Whether the sample may be processed now: it is not held for a retry that is not due yet.
    bool due(const ScannedSample& sample) const;
    // Tells what became of a processed sample (whose processing began at sampleStart). False
    // when the sample is left for the next scan.
    bool sampleProcessed(const ProcessedSample& processed, const ScannedSample& sample,
                         const QDateTime& sampleStart);

    // The scan query failed. Only when the connection itself is gone is it closed, so that the
    // next check reopens it.
    void scanFailed();
    // The scan query worked: a later failure is logged again.
    void scanWorked() { m_scanError.clear(); }
    // The newest sample dated in the future, or an invalid time for none.
    void futureSamples(const QDateTime& newest);
    // Looks once per table and column whether the scanned table has an index on its time.
    void checkTimeIndex();
    // A sample whose time stamp cannot be read: told once per key.
    void unreadableTime(const QString& key, const QVariant& stored);

private:
    // Whether the sample failed for a reason in its data: then it is held back until its retry
    // is due, and told at its first failure only.
    bool heldForRetry(const ProcessedSample& processed, const ScannedSample& sample);
    // An event line that the message log keeps as well.
    void tellFault(const QString& line);

    AcquisitionContext m_context;
    EventBox& m_events;
    FailedSamples m_failedSamples;
    QString m_scanError;                // the failure of the scan query already logged
    QSet<QString> m_unreadableReported; // keys of samples whose time stamp was reported
    QDateTime m_futureReported;         // the newest future-dated sample reported, if any
    QString m_indexChecked;             // the table and column whose index was looked for
};

} // namespace tqc
