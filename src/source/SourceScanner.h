#pragma once

#include "source/AcquisitionContext.h"
#include "source/FailedSamples.h"
#include "source/SampleReader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlRecord>

#include <functional>

namespace tqc {

class EventBox;

// What the scan needs of the main window.
struct ScanHooks {
    // tmrState: off while a sample is processed, on again when the scan ends.
    std::function<void(bool enabled)> SetStateChecksEnabled;
    // Keeps the window responsive: called when a new sample starts and when it is done.
    std::function<void()> ProcessEvents = [] { QCoreApplication::processEvents(); };
};

// What the duplicate test found.
enum class DupResult {
    New,
    Duplicate,        // among the device's newest batches, or relayed and deleted this run
    TargetUnreadable, // unknown: the sample must wait for the next scan
};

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
} // namespace ScanLines

// ScanSource: one pass over the newest samples of the source database, oldest first; each sample
// within the age limit that the target does not hold yet goes to ProcessBatch, and the event box
// tells the operator what became of it.
class SourceScanner {
public:
    SourceScanner(AcquisitionContext context, SampleReader& reader, EventBox& events,
                  ScanHooks hooks);

    void ScanSource();

    // Whether a sample stamped sampleTime (to the second) has been relayed already: it is among
    // the newest batches of DeviceCode (20, or ScanSamples when the scan reads more), or its
    // batch was deleted by validation this run.
    DupResult CheckDup(const QDateTime& sampleTime);

    // When processing of the current (or last) new sample began; the save measures its delay
    // from here.
    const QDateTime& SampleStart() const { return m_sampleStart; }

private:
    // The scan query failed. Only when the connection itself is gone is it closed, so that the
    // next check reopens it.
    void reportScanFailure();
    // Whether a SODIM sample the duplicate test found has a batch of its own, under its own
    // counter: only then may the scan reserve it.
    bool relayedAsSodimSample(const QDateTime& sampleTime, const SampleKey& key);
    void scanRow(const QSqlRecord& row);
    SampleKey sampleKey(const QSqlRecord& row) const;
    bool tooOld(const QDateTime& sampleTime) const;
    void report(const ProcessedSample& processed, const SampleKey& key, const QString& heldAs);
    // Whether the sample failed for a reason in its data: then it is held back until its retry
    // is due, and told at its first failure only.
    bool heldForRetry(const ProcessedSample& processed, const SampleKey& key,
                      const QString& heldAs);
    void setStateChecksEnabled(bool enabled);
    void processEvents();

    AcquisitionContext m_context;
    SampleReader& m_reader;
    EventBox& m_events;
    ScanHooks m_hooks;
    QDateTime m_sampleStart;
    QString m_scanError; // the failure of the scan query already logged; empty once it works
    FailedSamples m_failedSamples;
};

} // namespace tqc
