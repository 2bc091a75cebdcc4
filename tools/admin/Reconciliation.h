#pragma once

#include "source/SourceQueries.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace tqc {

// What became of one source sample, as the central database and the relay's own records show it.
enum class ReconcileOutcome {
    RelayedOnce,
    Missing,             // no batch, no audit row, and nothing that keeps the relay from it
    RelayedMoreThanOnce, // two or more batches of the sample
    DeletedByValidation, // its batch failed validation and was deleted; the audit row is found
    Excluded,            // its one batch failed validation and is marked excluded
    Held,                // the relay does not take it, for the reason in HeldReason
};

// Why the relay does not take a sample; settled, so the sample is not missing.
enum class HeldReason {
    None,
    NoMachine,         // the sample names no machine, or one the central database lacks
    DataRefused,       // a data tag the central database cannot hold, or no product
    InTheFuture,       // stamped after now, beyond the clock drift the scan allows
    OlderThanAgeLimit, // older than MaxAge minutes and never relayed
};

// One source sample and its verdict.
struct SampleVerdict {
    SampleKey key;
    QDateTime time; // to the second
    QString machine{};
    ReconcileOutcome outcome = ReconcileOutcome::Missing;
    HeldReason held = HeldReason::None;
    // The sample's batches (relayed once, more than once, excluded), or the deleted one's.
    QList<qint32> batches{};
    QString detail{}; // why it is held, or where its values differ from the source
    bool valuesCompared = false;
    bool valuesDiffer = false;
};

// The verdicts of every sample in a window, oldest first.
struct Reconciliation {
    QString device;
    QString sourceType;
    QDateTime from;
    QDateTime now;
    bool valuesCompared = false;
    QList<SampleVerdict> samples;
};

// Whether a verdict needs someone's attention: missing, relayed more than once, or values that
// differ from the source.
bool isWrong(const SampleVerdict& verdict);

} // namespace tqc
