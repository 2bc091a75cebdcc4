/*
 * Reads a device's batches from the target over a span of seconds and keeps them as sets of
 * seconds and (second, key) pairs, so a scan can test each sample without another read. readAround
 * groups the sample times and merges one read per group. add records a sample saved after the
 * read, so later tests in the same scan see it.
 */
#include "source/RelayedSamples.h"

#include "db/Database.h"

#include <algorithm>

namespace tqc {

namespace {

qint64 secondOf(const QDateTime& t) {
    return t.toSecsSinceEpoch();
}

} // namespace

QString batchDevice(const QString& deviceCode) {
    // A null code is bound as the empty, non-null text.
    return deviceCode.isNull() ? QStringLiteral("") : deviceCode;
}

QString RelayedSamples::querySql() {
    return QStringLiteral("SELECT dtBatchDate, intSourceID FROM xdatInspBatch "
                          "WHERE kcDevice = ? AND dtBatchDate >= ? AND dtBatchDate < ?");
}

std::optional<RelayedSamples> RelayedSamples::read(Database& target, const QString& device,
                                                   const QDateTime& oldest,
                                                   const QDateTime& newest) {
    // Milliseconds are cut so the range runs from the start of oldest's second to the start of the
    // second after newest: 10:00:05.700 to 10:00:09.200 reads [10:00:05, 10:00:10).
    const QDateTime from = oldest.addMSecs(-oldest.time().msec());
    const QDateTime to = newest.addMSecs(-newest.time().msec()).addSecs(1);
    const auto batches = target.query(querySql(), {batchDevice(device), from, to});
    if (!batches)
        return std::nullopt;
    RelayedSamples relayed;
    for (const QSqlRecord& batch : *batches) {
        const QDateTime stamp = dateTimeFromDb(batch.value(0));
        // A row whose date cannot be read is skipped rather than failing the read.
        if (!stamp.isValid())
            continue;
        const QVariant key = batch.value(1);
        relayed.add(stamp, key.isNull() ? std::nullopt : std::optional(key.toInt()));
    }
    return relayed;
}

std::optional<RelayedSamples> RelayedSamples::readAround(Database& target, const QString& device,
                                                         QList<QDateTime> times) {
    constexpr qint64 GroupGapSeconds = 10 * 60;
    std::sort(times.begin(), times.end());
    RelayedSamples relayed;
    for (qsizetype first = 0; first < times.size();) {
        qsizetype last = first;
        // Gaps are compared between neighbours, so times of 10:00, 10:05 and 10:20 give two
        // groups, and a long chain of close times forms one group.
        while (last + 1 < times.size() && times[last].secsTo(times[last + 1]) < GroupGapSeconds)
            ++last;
        const auto group = read(target, device, times[first], times[last]);
        // If any group fails, the whole result is nothing.
        if (!group)
            return std::nullopt;
        relayed.m_seconds.unite(group->m_seconds);
        relayed.m_keyless.unite(group->m_keyless);
        relayed.m_withKey.unite(group->m_withKey);
        first = last + 1;
    }
    return relayed;
}

void RelayedSamples::add(const QDateTime& sampleTime, std::optional<qint32> sourceId) {
    const qint64 second = secondOf(sampleTime);
    m_seconds.insert(second);
    if (sourceId)
        m_withKey.insert({second, *sourceId});
    else
        m_keyless.insert(second);
}

bool RelayedSamples::contains(const QDateTime& sampleTime, std::optional<qint32> sourceId) const {
    const qint64 second = secondOf(sampleTime);
    // A sample without a key matches any batch of its second. A keyed one matches a keyless batch
    // of that second or a batch with the same key.
    if (!sourceId)
        return m_seconds.contains(second);
    return m_keyless.contains(second) || m_withKey.contains({second, *sourceId});
}

} // namespace tqc
