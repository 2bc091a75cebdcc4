// The scan's look for samples stored late: those inserted since the key floor, and the put-off
// ones remembered beside it, that the walk did not reach.

#include "source/SourceScanner.h"

#include "db/ErrorReport.h"
#include "log/EventBox.h"
#include "platform/Clock.h"
#include "settings/Settings.h"
#include "source/SourceQueries.h"

#include <algorithm>
#include <limits>

namespace tqc {

namespace {

const QString Form = QStringLiteral("frmMain");

// A floor below every whole-number key (they are 32-bit): the look starts at the source's first.
constexpr qint64 BelowEveryKey = qint64(std::numeric_limits<qint32>::min()) - 1;

} // namespace

void SourceScanner::relayStoredLate() {
    const SourceType& type = m_context.sourceType;
    const qint64 floor = m_keyFloor.value().value_or(-1);
    // Enough to take in at once what one scan's window and catch-up relay, so that the floor
    // keeps up with a backlog.
    const int catchUp = std::max(0, int(m_context.settings.collection.CatchUpSamples));
    const int rows = std::max(CatchUpPageRows, type.ScanSamples + catchUp);
    const SourceQuery since = insertedSinceQuery(type, m_context.source.dialect(), floor, rows);
    const auto stored = m_context.source.query(since.sql, since.values);
    const std::optional<Rows> remembered = stored ? readPutOff(floor) : std::nullopt;
    if (!remembered) {
        reportDbError(m_context.logs, Form, QStringLiteral("ScanSource"),
                      m_context.source.lastError());
        return;
    }
    if (stored->isEmpty() && keysEndBelow(floor))
        return;
    const std::optional<QList<ScannedSample>> found = notRelayed(readable(*remembered + *stored));
    if (!found)
        return;
    QList<ScannedSample> late = std::move(*found);
    std::stable_sort(late.begin(), late.end(), [](const ScannedSample& a, const ScannedSample& b) {
        return a.time < b.time;
    });
    const qsizetype perScan = std::max<qsizetype>(1, m_context.settings.collection.CatchUpSamples);
    if (!late.isEmpty())
        m_events.appendEventLine(
            ScanLines::StoredLate.arg(late.size()).arg(std::min(late.size(), perScan)));
    bool linkLost = false;
    for (qsizetype i = 0; i < late.size(); ++i) {
        const ScannedSample& sample = late[i];
        if (i >= perScan || linkLost || stopRequested()) {
            noteUnsettled(sample.key);
            continue;
        }
        const SampleFate fate = processNew(sample);
        if (fate == SampleFate::Settled) {
            m_keyFloor.settle(sample.key.SourceID);
            continue;
        }
        putOff(sample);
        // A failure of a connection says nothing of the samples after it: they wait above the
        // floor, where the next scan finds them.
        linkLost = fate == SampleFate::Unsettled &&
                   !(answers(m_context.target) && answers(m_context.source));
    }
    if (stored->isEmpty())
        return;
    const qint64 lastKey = stored->last().value(type.KeyField).toLongLong();
    m_keyFloor.raise(m_firstUnsettled ? std::min(lastKey, *m_firstUnsettled - 1) : lastKey);
}

std::optional<Rows> SourceScanner::readPutOff(qint64 floor) {
    const QMap<qint64, QDateTime>& remembered = m_keyFloor.putOffSamples();
    QList<qint64> keys;
    for (auto sample = remembered.cbegin(); sample != remembered.cend() && sample.key() <= floor;
         ++sample)
        keys << sample.key();
    if (keys.isEmpty())
        return Rows();
    const SourceType& type = m_context.sourceType;
    const SourceQuery keyed = samplesKeyedQuery(type, m_context.source.dialect(), keys);
    const auto rows = m_context.source.query(keyed.sql, keyed.values);
    if (!rows)
        return std::nullopt;
    QSet<qint64> offered;
    for (const QSqlRecord& row : *rows)
        offered.insert(row.value(type.KeyField).toLongLong());
    for (const qint64 key : keys)
        if (!offered.contains(key))
            m_keyFloor.settle(key);
    return rows;
}

void SourceScanner::putOff(const ScannedSample& sample) {
    if (const std::optional<qint64> letGo = m_keyFloor.putOff(sample.key.SourceID, sample.time))
        m_events.appendEventLine(ScanLines::PutOffLetGo.arg(*letGo).arg(KeyFloor::MaxPutOff));
}

bool SourceScanner::keysEndBelow(qint64 floor) {
    const std::optional<QVariant> highest = highestSourceKey();
    if (!highest)
        return false;
    const bool endBelow = highest->isNull() ? floor > BelowEveryKey : highest->toLongLong() < floor;
    if (!endBelow)
        return false;
    // Never from the highest key relayed since: samples stored late before this scan have keys
    // below it. What the target holds already is found relayed when looked at again.
    const std::optional<qint64> fresh = freshFloor(*highest);
    if (!fresh)
        return false;
    m_keyFloor.drop();
    m_keyFloor.raise(*fresh);
    m_events.appendEventLine(ScanLines::KeysStartedOver.arg(floor));
    return true;
}

std::optional<qint64> SourceScanner::freshFloor(const QVariant& highest) {
    const qint64 atHighest = highest.isNull() ? BelowEveryKey : highest.toLongLong();
    const QDateTime oldest = ageLimitStart();
    if (!oldest.isValid())
        return BelowEveryKey;
    const auto lowest =
        m_context.source.queryValue(lowestKeySinceSql(m_context.sourceType), {oldest});
    if (!lowest) {
        reportDbError(m_context.logs, Form, QStringLiteral("ScanSource"),
                      m_context.source.lastError());
        return std::nullopt;
    }
    return lowest->isNull() ? atHighest : lowest->toLongLong() - 1;
}

std::optional<QVariant> SourceScanner::highestSourceKey() {
    const auto highest = m_context.source.queryValue(highestKeySql(m_context.sourceType));
    if (!highest)
        reportDbError(m_context.logs, Form, QStringLiteral("ScanSource"),
                      m_context.source.lastError());
    return highest;
}

std::optional<QList<ScannedSample>> SourceScanner::notRelayed(const QList<ScannedSample>& samples) {
    QList<QDateTime> times;
    QList<ScannedSample> unwalked;
    for (const ScannedSample& sample : samples) {
        if (m_walked.contains(sample.key.SourceID))
            continue; // dealt with by the walk
        unwalked << sample;
        times << sample.time;
    }
    const auto relayed = m_duplicates.readRelayedAt(std::move(times));
    if (!relayed)
        return std::nullopt;
    // A sample dated in the future is relayed by the window once its time has come.
    const QDateTime latest = m_context.clock.now().addSecs(FutureToleranceSeconds);
    QList<ScannedSample> found;
    for (const ScannedSample& sample : unwalked) {
        if (tooOld(sample.time)) {
            m_keyFloor.settle(sample.key.SourceID);
            continue;
        }
        if (sample.time > latest)
            continue;
        // Failed for a reason in its data: remembered until its retry is due.
        if (!m_report.due(sample)) {
            putOff(sample);
            continue;
        }
        const DupResult result = m_duplicates.verdict(relayed, sample);
        if (result == DupResult::New)
            found.append(sample);
        else if (result == DupResult::Duplicate)
            m_keyFloor.settle(sample.key.SourceID);
        else
            noteUnsettled(sample.key);
    }
    return found;
}

std::optional<qint64> SourceScanner::startingFloor(const QVariant& relayedKey) {
    if (!relayedKey.isNull()) {
        const std::optional<QVariant> highest = highestSourceKey();
        if (!highest)
            return std::nullopt;
        if (!highest->isNull() && relayedKey.toLongLong() <= highest->toLongLong())
            return relayedKey.toLongLong();
    }
    if (m_windowLowestKey)
        return *m_windowLowestKey - 1;
    return std::nullopt;
}

void SourceScanner::noteUnsettled(const SampleKey& key) {
    if (m_keyFloor.putOffSamples().contains(key.SourceID))
        return; // offered again by its key, wherever the floor is
    if (!m_firstUnsettled || key.SourceID < *m_firstUnsettled)
        m_firstUnsettled = key.SourceID;
}

} // namespace tqc
