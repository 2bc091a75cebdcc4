/*
 * Works out, for every source sample in the window, what became of it in the central database.
 * reconcile reads the samples with the relay's source type. Classifier::readTarget then loads, in
 * three range reads, the device's batches grouped by the second of their stamp, each machine's
 * default product, and the device's validation audit rows; it must run before classify. classify
 * matches samples to batches by second, lets each audit row claim one sample that is still
 * missing, and then tests the samples still missing for the reasons the relay would hold them.
 * Values are compared against the stored batches only when the request asks for it.
 */
#include "Reconciler.h"

#include "ReconcileSource.h"
#include "ReconcileValues.h"
#include "db/Database.h"
#include "settings/Settings.h"
#include "source/HandledSamples.h"
#include "source/RelayedSamples.h"
#include "source/SourceScanner.h"
#include "source/SourceType.h"

#include <QHash>

#include <algorithm>

namespace tqc {

namespace {

// Samples classified between two progress reports.
constexpr qsizetype ProgressStep = 5000;

// One batch of the device, as the duplicate test matches it.
struct DeviceBatch {
    // The target's batch number; it becomes the verdict's batch.
    qint32 kcInspBatch = 0;
    // Unset when the column is null; such a batch matches every sample of its second.
    std::optional<qint32> intSourceID;
    bool excluded = false;
    QString kcMachine;
};

// One audit row of a batch deleted by validation.
struct DeletionAudit {
    qint32 kcInspBatch = 0;
    // Seconds since the epoch of the audit row's stamp.
    qint64 second = 0;
    QString machine;
    // Set once the row has answered for a sample, so no later pass uses it again.
    bool claimed = false;
};

// Floors toward minus infinity, so -1 second is minute -1 rather than 0, and the minute difference
// stays a count of minute boundaries crossed.
qint64 minuteOf(const QDateTime& t) {
    const qint64 seconds = t.toSecsSinceEpoch();
    return seconds >= 0 ? seconds / 60 : (seconds - 59) / 60;
}

// The text between `label` and `end` in an audit row's details ("Machine: M1Product: P1Device:
// D1    Validation Parameters Exceeded: ..."); null when the label is absent.
QString detailPart(const QString& details, QLatin1String label, QLatin1String end) {
    // With label "Device: " and end of four spaces, the example gives "D1"; if no end follows, the
    // rest of the text is taken.
    const qsizetype start = details.indexOf(label);
    if (start < 0)
        return {};
    const qsizetype from = start + label.size();
    const qsizetype stop = details.indexOf(end, from);
    return details.mid(from, stop < 0 ? -1 : stop - from);
}

// Holds what readTarget loaded from the target and uses it to classify the samples; the
// handled-samples file is opened in the constructor.
class Classifier {
public:
    Classifier(const Settings& settings, const SourceType& type, const ReconcileRequest& request)
        : m_settings(settings)
        , m_type(type)
        , m_request(request) {
        m_handled.useFile(request.handledSamplesFile);
    }

    bool readTarget(Database& target, const QList<SourceSample>& samples) {
        const QString device = batchDevice(m_settings.mapping.DeviceCode);
        // Batches are read up to the end of the last sample's second; for example, a last sample
        // at 10:00:07 reads stamps before 10:00:08. With no samples the range is the single second
        // from request.from.
        const QDateTime last = samples.isEmpty() ? m_request.from : samples.last().time;
        const auto batches = target.queryValues(
            QStringLiteral("SELECT kcInspBatch, dtBatchDate, intSourceID, ExType, kcMachine FROM "
                           "xdatInspBatch WHERE kcDevice = ? AND dtBatchDate >= ? AND "
                           "dtBatchDate < ? ORDER BY kcInspBatch"),
            {device, m_request.from, last.addSecs(1)});
        if (!batches)
            return false;
        for (const QVariantList& row : batches->rows) {
            const QDateTime stamp = dateTimeFromDb(row.at(1));
            // A batch whose stamp cannot be read cannot be matched to a sample second and is left
            // out.
            if (!stamp.isValid())
                continue;
            const QVariant key = row.at(2);
            m_batches[stamp.toSecsSinceEpoch()].append(
                {row.at(0).toInt(), key.isNull() ? std::nullopt : std::optional(key.toInt()),
                 row.at(3).toInt() == 1, row.at(4).toString()});
        }

        const auto machines =
            target.queryValues(QStringLiteral("SELECT kcMachine, kcProduct FROM xlutMachine"));
        if (!machines)
            return false;
        for (const QVariantList& row : machines->rows)
            m_machineProducts.insert(row.at(0).toString().toLower(), row.at(1).toString());

        // The relay may save a sample stamped a little ahead of its own clock.
        const auto audits = target.queryValues(
            QStringLiteral("SELECT kcInspBatch, dtDateTime, strDetails FROM xlogStartup WHERE "
                           "strLevel = ? AND dtDateTime >= ? ORDER BY dtDateTime"),
            {QStringLiteral("Travenor QC (auto)"),
             m_request.from.addSecs(-FutureToleranceSeconds)});
        if (!audits)
            return false;
        for (const QVariantList& row : audits->rows) {
            const QString details = row.at(2).toString();
            // Only rows whose details name this device count; a row with no "Device: " label gives
            // a null part and is skipped.
            const QString auditDevice =
                detailPart(details, QLatin1String("Device: "), QLatin1String("    "));
            const QDateTime stamp = dateTimeFromDb(row.at(1));
            if (!stamp.isValid() || auditDevice.compare(device, Qt::CaseInsensitive) != 0)
                continue;
            m_audits.append(
                {row.at(0).toInt(), stamp.toSecsSinceEpoch(),
                 detailPart(details, QLatin1String("Machine: "), QLatin1String("Product: ")),
                 false});
        }
        return true;
    }

    QList<SampleVerdict> classify(const QList<SourceSample>& samples) {
        QList<SampleVerdict> verdicts;
        verdicts.reserve(samples.size());
        for (const SourceSample& sample : samples) {
            SampleVerdict verdict{sample.key, sample.time, sample.machine};
            matchBatches(verdict);
            verdicts.append(std::move(verdict));
            // Reports once every ProgressStep samples, for example at 5000 and 10000.
            if (m_request.progress && verdicts.size() % ProgressStep == 0)
                m_request.progress(verdicts.size(), samples.size());
        }
        // Each audit row answers for one sample: first among the samples the relay noted as
        // deleted, then among all.
        for (const bool notedOnly : {true, false}) {
            for (DeletionAudit& audit : m_audits) {
                if (!audit.claimed)
                    claimSample(audit, verdicts, notedOnly);
            }
        }
        for (qsizetype i = 0; i < verdicts.size(); ++i) {
            // Only samples left missing after batches and audit rows are checked for hold reasons.
            if (verdicts[i].outcome == ReconcileOutcome::Missing)
                settleHeld(verdicts[i], samples[i]);
        }
        return verdicts;
    }

private:
    void matchBatches(SampleVerdict& verdict) const {
        // Source IDs are checked only when the key is numeric and tells samples apart; otherwise
        // the second alone matches.
        const bool keyed = !m_type.KeyIsText && m_type.KeyTellsSamplesApart;
        for (const DeviceBatch& batch : m_batches.value(verdict.time.toSecsSinceEpoch())) {
            if (keyed && batch.intSourceID && *batch.intSourceID != verdict.key.SourceID)
                continue;
            verdict.batches << batch.kcInspBatch;
            verdict.outcome =
                batch.excluded ? ReconcileOutcome::Excluded : ReconcileOutcome::RelayedOnce;
            // With several batches in one second the last one's outcome and machine remain, and
            // the outcome is then overwritten just below.
            verdict.machine = batch.kcMachine;
        }
        if (verdict.batches.size() > 1)
            verdict.outcome = ReconcileOutcome::RelayedMoreThanOnce;
    }

    // The audit row's sample: the latest sample of its machine without a batch stamped before
    // the row was written, within the time the relay could have taken it (the relay saves a
    // sample within moments of its scan, oldest first).
    void claimSample(DeletionAudit& audit, QList<SampleVerdict>& verdicts, bool notedOnly) const {
        // verdicts are oldest first, so upper_bound finds the first sample stamped after the row's
        // time plus the tolerance, and the walk goes from the newest eligible sample back.
        const qint64 latest = audit.second + FutureToleranceSeconds;
        const auto after = std::upper_bound(verdicts.begin(), verdicts.end(), latest,
                                            [](qint64 at, const SampleVerdict& verdict) {
                                                return at < verdict.time.toSecsSinceEpoch();
                                            });
        for (auto verdict = std::make_reverse_iterator(after); verdict != verdicts.rend();
             ++verdict) {
            // Past the age limit the relay would not have taken the sample, and every earlier one
            // is older still, so the search ends. With MaxAge 10 the cut is 660 seconds before the
            // row.
            if (m_settings.collection.AgeEnable &&
                audit.second - verdict->time.toSecsSinceEpoch() >
                    (qint64(m_settings.collection.MaxAge) + 1) * 60)
                return;
            const bool sameMachine =
                audit.machine.isEmpty() || verdict->machine.isEmpty() ||
                audit.machine.compare(verdict->machine, Qt::CaseInsensitive) == 0;
            if (verdict->outcome != ReconcileOutcome::Missing || !sameMachine ||
                (notedOnly && !m_handled.contains(verdict->time, verdict->key)))
                continue;
            audit.claimed = true;
            verdict->outcome = ReconcileOutcome::DeletedByValidation;
            // The verdict now points at the deleted batch named by the audit row.
            verdict->batches = {audit.kcInspBatch};
            return;
        }
    }

    void settleHeld(SampleVerdict& verdict, const SourceSample& sample) const {
        const auto hold = [&verdict](HeldReason reason, const QString& detail) {
            verdict.outcome = ReconcileOutcome::Held;
            verdict.held = reason;
            verdict.detail = detail;
        };
        const DataMappingSettings& mapping = m_settings.mapping;
        const QString machineKey = sample.machine.trimmed().toLower();
        // Checks run in order and the first that matches sets the reason; a sample none of them
        // matches stays Missing.
        if (sample.time > m_request.now.addSecs(FutureToleranceSeconds))
            hold(HeldReason::InTheFuture, QStringLiteral("stamped after now"));
        else if (!sample.headerFault.isEmpty())
            hold(HeldReason::DataRefused, sample.headerFault);
        else if (machineKey.isEmpty())
            hold(HeldReason::NoMachine, QStringLiteral("the sample names no machine"));
        else if (!m_machineProducts.contains(sample.machine.toLower()))
            hold(HeldReason::NoMachine,
                 QStringLiteral("machine \"%1\" is not in xlutMachine").arg(sample.machine));
        else if (mapping.ProductOption == 0
                     ? sample.product.trimmed().isEmpty()
                     : m_machineProducts.value(sample.machine.toLower()).trimmed().isEmpty() &&
                           m_settings.batchTags.Product.trimmed().isEmpty())
            hold(HeldReason::DataRefused, QStringLiteral("the sample has no product"));
        else if (m_settings.collection.AgeEnable &&
                 minuteOf(m_request.now) - minuteOf(sample.time) > m_settings.collection.MaxAge)
            hold(HeldReason::OlderThanAgeLimit,
                 QStringLiteral("older than %1 minutes and never relayed")
                     .arg(m_settings.collection.MaxAge));
    }

    const Settings& m_settings;
    const SourceType& m_type;
    const ReconcileRequest& m_request;
    HandledSamples m_handled;
    // Keyed by the batch stamp in seconds since the epoch, matching SampleVerdict::time.
    QHash<qint64, QList<DeviceBatch>> m_batches; // by second
    QHash<QString, QString> m_machineProducts;   // lower-cased machine -> its default product
    QList<DeletionAudit> m_audits;               // oldest first
};

} // namespace

// Held, deleted and excluded samples are settled and count as wrong only when their values differ.
bool isWrong(const SampleVerdict& verdict) {
    return verdict.outcome == ReconcileOutcome::Missing ||
           verdict.outcome == ReconcileOutcome::RelayedMoreThanOnce || verdict.valuesDiffer;
}

std::optional<Reconciliation> reconcile(Database& source, Database& target,
                                        const Settings& settings, const ReconcileRequest& request,
                                        QString& error) {
    const std::optional<SourceType> named =
        sourceTypeNamed(settings.mapping.dbSourceType, settings.collection.ScanSamples);
    if (!named) {
        error = QStringLiteral("the settings name no known source type (dbSourceType \"%1\")")
                    .arg(settings.mapping.dbSourceType);
        return std::nullopt;
    }
    // Taken rows are read too, so samples the relay already took still appear in the window.
    const SourceType type = withTakenRows(*named);
    const auto samples = readSourceSamples(source, type, settings, request.from, target.engine());
    if (!samples) {
        error = QStringLiteral("the source cannot be read: ") + source.lastError().description;
        return std::nullopt;
    }
    Classifier classifier(settings, type, request);
    if (!classifier.readTarget(target, *samples)) {
        error = QStringLiteral("the central database cannot be read: ") +
                target.lastError().description;
        return std::nullopt;
    }

    Reconciliation result{settings.mapping.DeviceCode,
                          type.dbSourceType,
                          request.from,
                          request.now,
                          request.compareValues,
                          classifier.classify(*samples)};
    if (request.compareValues) {
        const qsizetype total = result.samples.size();
        // Reports against every verdict of the window, including those that are not compared.
        const auto progress = [&request, total](qsizetype done) {
            if (request.progress)
                request.progress(done, total);
        };
        if (!compareValues(source, target, type, settings, result.samples, progress, error))
            return std::nullopt;
    }
    return result;
}

} // namespace tqc
