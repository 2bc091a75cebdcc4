/*
 * Decides whether a scanned sample is already in the target by combining three records:
 * HandledSamples for deletions, the batches relayed earlier in this scan, and the device's batches
 * read from the target. readRelayed or readRelayedAt read the target once for a group of samples,
 * and verdict then judges each sample against that read without querying again. CheckDup does both
 * steps for a lone sample. noteRelayed is called for each sample saved, so that a later copy in
 * the same scan counts as a duplicate; startScan clears that memory.
 */
#include "source/DuplicateTest.h"

#include "db/Database.h"
#include "db/ErrorReport.h"
#include "settings/Settings.h"
#include "source/HandledSamples.h"
#include "source/SourceType.h"

#include <algorithm>

namespace tqc {

QString sodimBatchesSql() {
    return QStringLiteral("SELECT dtBatchDate FROM xdatInspBatch WHERE kcDevice = ? AND "
                          "intSourceID = ?");
}

namespace {

const QString Form = QStringLiteral("frmMain");

// Whether one of the batches (dtBatchDate first) is stamped sampleTime, compared to the second:
// fractions of a second on either side do not count.
bool anyStampedAt(const Rows& batches, const QDateTime& sampleTime) {
    // Both sides are reduced to whole seconds, so 10:00:05.200 and 10:00:05.900 match.
    const qint64 wanted = sampleTime.toSecsSinceEpoch();
    return std::any_of(batches.cbegin(), batches.cend(), [wanted](const QSqlRecord& batch) {
        return dateTimeFromDb(batch.value(0)).toSecsSinceEpoch() == wanted;
    });
}

} // namespace

DuplicateTest::DuplicateTest(AcquisitionContext context)
    : m_context(context) {}

std::optional<RelayedSamples> DuplicateTest::readRelayed(const QList<ScannedSample>& samples) {
    if (samples.isEmpty())
        return RelayedSamples();
    // The oldest and newest sample times bound one read. An empty list returns an empty set
    // without touching the target.
    const auto [oldest, newest] = std::minmax_element(
        samples.cbegin(), samples.cend(),
        [](const ScannedSample& a, const ScannedSample& b) { return a.time < b.time; });
    auto relayed = RelayedSamples::read(m_context.target, m_context.settings.mapping.DeviceCode,
                                        oldest->time, newest->time);
    // The failure is logged and nullopt is still returned, so verdict answers TargetUnreadable for
    // samples that no other record settles.
    if (!relayed)
        reportDbError(m_context.logs, Form, QStringLiteral("CheckDup"),
                      m_context.target.lastError());
    return relayed;
}

std::optional<RelayedSamples> DuplicateTest::readRelayedAt(QList<QDateTime> times) {
    auto relayed = RelayedSamples::readAround(
        m_context.target, m_context.settings.mapping.DeviceCode, std::move(times));
    if (!relayed)
        reportDbError(m_context.logs, Form, QStringLiteral("CheckDup"),
                      m_context.target.lastError());
    return relayed;
}

DupResult DuplicateTest::verdict(const std::optional<RelayedSamples>& relayed,
                                 const ScannedSample& sample) const {
    // Whether its deletion committed is known only once the target answers: until then the
    // sample waits, and the floor of samples stored late stays below it.
    if (m_context.handled.isPending(sample.time, sample.key))
        return DupResult::TargetUnreadable;
    // These checks come before the failed-read check, so a known duplicate is recognised even when
    // the target could not be read.
    if (m_context.handled.contains(sample.time, sample.key) ||
        m_relayedThisScan.contains(sample.time, matchedKey(sample)))
        return DupResult::Duplicate;
    if (!relayed)
        return DupResult::TargetUnreadable;
    return relayed->contains(sample.time, matchedKey(sample)) ? DupResult::Duplicate
                                                              : DupResult::New;
}

DupResult DuplicateTest::CheckDup(const QDateTime& sampleTime, const SampleKey& key) {
    const ScannedSample sample{key, sampleTime, {}};
    // A sample already recorded as handled is answered without reading the target.
    if (m_context.handled.contains(sampleTime, key))
        return DupResult::Duplicate;
    return verdict(readRelayed({sample}), sample);
}

void DuplicateTest::noteRelayed(const ScannedSample& sample) {
    m_relayedThisScan.add(sample.time, matchedKey(sample));
}

bool DuplicateTest::relayedUnderOwnKey(const QDateTime& sampleTime, const SampleKey& key) {
    // Source types that do not reserve rows never count as relayed under their own key.
    if (!m_context.sourceType.reservesRows)
        return false;
    Database& target = m_context.target;
    const auto batches = target.query(
        sodimBatchesSql(), {batchDevice(m_context.settings.mapping.DeviceCode), key.SourceID});
    if (!batches) {
        reportDbError(m_context.logs, Form, QStringLiteral("CheckDup"), target.lastError());
        // A failed read is logged and answered false, so the sample is not reserved.
        return false;
    }
    return anyStampedAt(*batches, sampleTime);
}

std::optional<qint32> DuplicateTest::matchedKey(const ScannedSample& sample) const {
    const SourceType& type = m_context.sourceType;
    // With a text key, or a key that does not tell samples apart, the key is ignored and the time
    // alone decides. For example, samples with SourceID 5 and 6 at the same second then match each
    // other.
    if (type.KeyIsText || !type.KeyTellsSamplesApart)
        return std::nullopt;
    return sample.key.SourceID;
}

} // namespace tqc
