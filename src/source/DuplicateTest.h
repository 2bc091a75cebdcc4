#pragma once

#include "source/AcquisitionContext.h"
#include "source/RelayedSamples.h"
#include "source/ScannedSample.h"

#include <QList>

#include <optional>

namespace tqc {

// The times of a sample's batches (device, intSourceID), for a source type that reserves rows.
QString sodimBatchesSql();

// What the duplicate test found.
enum class DupResult {
    New,
    Duplicate,        // among the device's newest batches, or relayed and deleted this run
    TargetUnreadable, // unknown: the sample must wait for the next scan
};

// The scan's target side: whether a sample has been relayed already. A sample counts as relayed
// when DeviceCode has a batch of its second (with the sample's whole-number key, where the batch
// keeps one and the key tells samples apart), when validation deleted its batch (HandledSamples,
// by the sample's key and second), or when this scan relayed it since the target was read. A failed
// read is logged as "CheckDup".
class DuplicateTest {
public:
    explicit DuplicateTest(AcquisitionContext context);

    // A new scan reads the target afresh: what the last one relayed is in it now.
    void startScan() { m_relayedThisScan = RelayedSamples(); }

    // The device's batches over the span of `samples`; nothing when the target cannot be read.
    std::optional<RelayedSamples> readRelayed(const QList<ScannedSample>& samples);
    // The device's batches at `times`, scattered as they may be; nothing when unreadable.
    std::optional<RelayedSamples> readRelayedAt(QList<QDateTime> times);
    // The sample's verdict against batches read before (nothing: the read failed).
    DupResult verdict(const std::optional<RelayedSamples>& relayed,
                      const ScannedSample& sample) const;
    // One sample on its own, read from the target now.
    DupResult CheckDup(const QDateTime& sampleTime, const SampleKey& key = {});

    // A sample relayed by this scan: a second copy of it later in the scan is a duplicate.
    void noteRelayed(const ScannedSample& sample);

    // Whether a sample of a type that reserves rows, found a duplicate, has a batch of its own
    // under its own key: only then may the scan reserve it. Reads the target.
    bool relayedUnderOwnKey(const QDateTime& sampleTime, const SampleKey& key);

private:
    // The key a batch must carry to be this sample's; nothing where the time alone decides.
    std::optional<qint32> matchedKey(const ScannedSample& sample) const;

    AcquisitionContext m_context;
    RelayedSamples m_relayedThisScan; // relayed since this scan read the target
};

} // namespace tqc
