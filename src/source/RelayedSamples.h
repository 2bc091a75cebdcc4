#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

namespace tqc {

class Database;

// The device code as the batches carry it, to bind in a statement: an empty code is the empty
// text a batch is saved with, never NULL, which would match no batch and let every scan save
// the same sample again.
QString batchDevice(const QString& deviceCode);

// The batches one device has in the target within a span of time, read in one bound range
// query, for telling the samples of a scan apart from those already relayed. A sample counts as
// relayed when a batch has its time stamp to the second and, where the batch keeps the sample's
// whole-number key (intSourceID), that key as well: two samples of one second stay two. A batch
// without a key, or a text key, is matched by the time alone.
class RelayedSamples {
public:
    // The device's batches stamped from `oldest` to `newest` (both to the second, inclusive);
    // nothing when the target cannot be read.
    static std::optional<RelayedSamples> read(Database& target, const QString& device,
                                              const QDateTime& oldest, const QDateTime& newest);
    // The statement read() sends: device, from (inclusive) and to (exclusive).
    static QString querySql();

    // The batches stamped at `times` (in any order): one range read per group of times less than
    // ten minutes apart, so that samples far apart in time do not read every batch between them.
    static std::optional<RelayedSamples> readAround(Database& target, const QString& device,
                                                    QList<QDateTime> times);

    // `sourceId` is the sample's whole-number key, or nothing where the time alone decides.
    bool contains(const QDateTime& sampleTime, std::optional<qint32> sourceId) const;
    // A sample relayed since the read, as its batch would be found.
    void add(const QDateTime& sampleTime, std::optional<qint32> sourceId);

private:
    QSet<qint64> m_seconds;                    // every batch's second
    QSet<qint64> m_keyless;                    // seconds of batches without a key
    QSet<std::pair<qint64, qint32>> m_withKey; // seconds with the key stored in the batch
};

} // namespace tqc
