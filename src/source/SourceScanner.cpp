#include "source/SourceScanner.h"

#include "db/Connections.h"
#include "db/Database.h"
#include "db/ErrorReport.h"
#include "log/EventBox.h"
#include "platform/Clock.h"
#include "settings/Settings.h"
#include "source/HandledSamples.h"
#include "source/ScanPager.h"
#include "source/SourceIndexCheck.h"
#include "source/SourceQueries.h"

#include <QLocale>

#include <algorithm>

namespace tqc {

QString NewestBatchSql() {
    return QStringLiteral("SELECT MAX(dtBatchDate) FROM xdatInspBatch WHERE kcDevice = ?");
}

QString HighestRelayedKeySql(bool withinAgeLimit) {
    QString sql = QStringLiteral("SELECT MAX(intSourceID) FROM xdatInspBatch WHERE kcDevice = ?");
    if (withinAgeLimit)
        sql += QStringLiteral(" AND dtBatchDate >= ?");
    return sql;
}

QString SodimBatchesSql() {
    return QStringLiteral("SELECT dtBatchDate FROM xdatInspBatch WHERE kcDevice = ? AND "
                          "intSourceID = ?");
}

namespace {

const QString Form = QStringLiteral("frmMain");

// The minute a time stamp falls in, counted from the epoch: the age limit counts the minute
// boundaries crossed, not elapsed minutes.
qint64 minuteOf(const QDateTime& t) {
    const qint64 seconds = t.toSecsSinceEpoch();
    return seconds >= 0 ? seconds / 60 : (seconds - 59) / 60;
}

// Whether a connection answers the simplest query: a failure on it then was not the connection's.
bool answers(Database& db) {
    return db.isOpen() && db.queryValue(QStringLiteral("SELECT 1")).has_value();
}

// The name a sample is held under after a failure in its data: its time and key.
QString heldName(const ScannedSample& sample) {
    return dateTimeToDb(sample.time) + QLatin1Char(' ') + sample.key.text();
}

// Whether one of the batches (dtBatchDate first) is stamped sampleTime, compared to the second:
// fractions of a second on either side do not count.
bool anyStampedAt(const Rows& batches, const QDateTime& sampleTime) {
    const qint64 wanted = sampleTime.toSecsSinceEpoch();
    return std::any_of(batches.cbegin(), batches.cend(), [wanted](const QSqlRecord& batch) {
        return dateTimeFromDb(batch.value(0)).toSecsSinceEpoch() == wanted;
    });
}

} // namespace

SourceScanner::SourceScanner(AcquisitionContext context, SampleReader& reader, EventBox& events,
                             ScanHooks hooks)
    : m_context(context)
    , m_reader(reader)
    , m_events(events)
    , m_hooks(std::move(hooks))
    , m_failedSamples(context.clock) {}

void SourceScanner::ScanSource() {
    const QDateTime start = m_context.clock.now();
    m_stopped = false;
    m_relayedThisScan = RelayedSamples();
    m_events.SetEventText(QStringLiteral("Scan for new samples at ") +
                          QLocale::c().toString(start.time(), QStringLiteral("HH:mm:ss")));
    // A deleted sample older than the age limit is never offered again.
    if (m_context.settings.collection.AgeEnable)
        m_context.handled.forgetBefore(QDateTime::fromSecsSinceEpoch(
            (minuteOf(start) - m_context.settings.collection.MaxAge) * 60));
    // Deletions a crash left unconfirmed are settled from the target's audit rows; until then
    // their samples wait.
    if (m_context.handled.hasPending() && !m_context.handled.settlePending(m_context.target))
        reportDbError(m_context.logs, Form, QStringLiteral("CheckDup"),
                      m_context.target.lastError());
    // A source type the program does not know is a settings mistake: there is no query to send.
    if (m_context.sourceType.dbSourceType.isEmpty()) {
        m_events.AppendEventLine(
            ScanLines::UnknownSourceType.arg(m_context.settings.mapping.dbSourceType));
        setStateChecksEnabled(true);
        return;
    }

    m_firstUnsettled.reset();
    m_windowLowestKey.reset();
    m_walked.clear();
    // Read before the walk relays anything: a sample stored late is below what the walk relays.
    const bool growingKeys = m_context.sourceType.KeyGrowsWithInsertion;
    std::optional<QVariant> relayedKey;
    if (growingKeys && !m_keyFloor.value())
        relayedKey = highestRelayedKey();
    // A sample the walk left for the next scan is tried again there, with the ones behind it.
    if (walk() && growingKeys && !m_firstUnsettled) {
        if (!m_keyFloor.value() && relayedKey)
            if (const std::optional<qint64> firstFloor = startingFloor(*relayedKey))
                m_keyFloor.raise(*firstFloor);
        if (m_keyFloor.value())
            relayStoredLate();
    }

    setStateChecksEnabled(true);
    if (m_context.logs.enabled())
        m_context.logs.LogPerformance(Form, QStringLiteral("ScanSource"), start,
                                      m_context.clock.now());
}

bool SourceScanner::walk() {
    const SourceType& type = m_context.sourceType;
    ScanPager pager(m_context.source, type);
    // Samples dated after now (beyond the drift allowed) would fill the window for good and hide
    // the samples behind them: the window reads past them.
    const QDateTime latest = m_context.clock.now().addSecs(FutureToleranceSeconds);
    QList<ScannedSample> window; // newest first
    QDateTime future;            // the newest sample dated in the future
    while (window.size() < type.ScanSamples && !pager.atEnd()) {
        const auto rows = pager.next(type.ScanSamples - int(window.size()));
        if (!rows) {
            reportScanFailure();
            return false;
        }
        for (const ScannedSample& sample : readable(*rows)) {
            if (sample.time <= latest)
                window.append(sample);
            else if (!future.isValid())
                future = sample.time;
        }
    }
    m_scanError.clear();
    noteMissingTimeIndex();
    noteFutureSamples(future);
    if (window.isEmpty())
        return true;
    m_windowLowestKey = std::min_element(window.cbegin(), window.cend(),
                                         [](const ScannedSample& a, const ScannedSample& b) {
                                             return a.key.SourceID < b.key.SourceID;
                                         })
                            ->key.SourceID;

    const std::optional<RelayedSamples> relayed = readRelayed(window);
    // A full window whose oldest sample is new may have unrelayed samples behind it.
    QList<ScannedSample> missed;
    bool complete = true;
    if (!pager.atEnd() && !tooOld(window.last().time) &&
        verdict(relayed, window.last()) == DupResult::New)
        complete = catchUp(pager, missed);
    // Found new when read; only a copy relayed since in this scan is a duplicate now.
    const std::optional<RelayedSamples> none = RelayedSamples();
    for (const ScannedSample& sample : missed) {
        if (stopRequested())
            return false;
        m_walked.insert(sample.key.SourceID);
        scanRow(sample, none);
    }
    // The window waits while older samples are still to come: relayed oldest first, a gap is
    // closed from its old end, and the duplicate test finds where to go on after a restart.
    if (!complete)
        return false;
    for (auto sample = window.crbegin(); sample != window.crend(); ++sample) { // oldest first
        if (stopRequested())
            return false;
        m_walked.insert(sample->key.SourceID);
        scanRow(*sample, relayed);
    }
    return true;
}

void SourceScanner::relayStoredLate() {
    const SourceType& type = m_context.sourceType;
    const qint64 floor = m_keyFloor.value().value_or(-1);
    // Enough to take in at once what one scan's window and catch-up relay, so that the floor
    // keeps up with a backlog.
    const int catchUp = std::max(0, int(m_context.settings.collection.CatchUpSamples));
    const int rows = std::max(CatchUpPageRows, type.ScanSamples + catchUp);
    const SourceQuery since = InsertedSinceQuery(type, m_context.source.dialect(), floor, rows);
    const auto stored = m_context.source.query(since.sql, since.values);
    if (!stored) {
        reportDbError(m_context.logs, Form, QStringLiteral("ScanSource"),
                      m_context.source.lastError());
        return;
    }
    if (stored->isEmpty())
        return;
    const qint64 lastKey = stored->last().value(type.KeyField).toLongLong();
    const std::optional<QList<ScannedSample>> found = notRelayed(readable(*stored));
    if (!found)
        return;
    QList<ScannedSample> late = std::move(*found);
    std::stable_sort(late.begin(), late.end(), [](const ScannedSample& a, const ScannedSample& b) {
        return a.time < b.time;
    });
    const qsizetype perScan = std::max<qsizetype>(1, m_context.settings.collection.CatchUpSamples);
    if (!late.isEmpty())
        m_events.AppendEventLine(
            ScanLines::StoredLate.arg(late.size()).arg(std::min(late.size(), perScan)));
    for (qsizetype i = 0; i < late.size(); ++i) {
        if (i >= perScan || stopRequested() || !processNew(late[i]))
            noteUnsettled(late[i].key);
    }
    m_keyFloor.raise(m_firstUnsettled ? std::min(lastKey, *m_firstUnsettled - 1) : lastKey);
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
    const auto relayed = RelayedSamples::readAround(
        m_context.target, m_context.settings.mapping.DeviceCode, std::move(times));
    if (!relayed) {
        reportDbError(m_context.logs, Form, QStringLiteral("CheckDup"),
                      m_context.target.lastError());
        return std::nullopt;
    }
    // A sample dated in the future is relayed by the window once its time has come.
    const QDateTime latest = m_context.clock.now().addSecs(FutureToleranceSeconds);
    QList<ScannedSample> found;
    for (const ScannedSample& sample : unwalked) {
        if (tooOld(sample.time) || sample.time > latest ||
            !m_failedSamples.due(heldName(sample),
                                 m_context.settings.collection.RetryFailedMinutes))
            continue;
        const DupResult result = verdict(relayed, sample);
        if (result == DupResult::New)
            found.append(sample);
        else if (result == DupResult::TargetUnreadable)
            noteUnsettled(sample.key);
    }
    return found;
}

std::optional<QVariant> SourceScanner::highestRelayedKey() {
    const bool withinAgeLimit = m_context.settings.collection.AgeEnable;
    QVariantList values{m_context.settings.mapping.DeviceCode};
    if (withinAgeLimit)
        values << QDateTime::fromSecsSinceEpoch(
            (minuteOf(m_context.clock.now()) - m_context.settings.collection.MaxAge - 1) * 60);
    // A target that cannot be read is reported by the walk's duplicate test; the floor is
    // looked for again at the next scan.
    return m_context.target.queryValue(HighestRelayedKeySql(withinAgeLimit), values);
}

std::optional<qint64> SourceScanner::startingFloor(const QVariant& relayedKey) const {
    if (!relayedKey.isNull())
        return relayedKey.toLongLong();
    if (m_windowLowestKey)
        return *m_windowLowestKey - 1;
    return std::nullopt;
}

void SourceScanner::noteUnsettled(const SampleKey& key) {
    if (!m_firstUnsettled || key.SourceID < *m_firstUnsettled)
        m_firstUnsettled = key.SourceID;
}

bool SourceScanner::catchUp(ScanPager& pager, QList<ScannedSample>& missed) {
    const std::optional<QDateTime> floor = catchUpFloor();
    if (!floor)
        return true;
    const int pageRows = std::max(m_context.sourceType.ScanSamples, CatchUpPageRows);
    QList<ScannedSample> found; // newest first
    bool reachedEnd = false;
    while (!reachedEnd && !pager.atEnd()) {
        if (stopRequested())
            return true;
        const auto rows = pager.next(pageRows);
        if (!rows) {
            reportDbError(m_context.logs, Form, QStringLiteral("ScanSource"),
                          m_context.source.lastError());
            return true;
        }
        const QList<ScannedSample> samples = readable(*rows);
        const std::optional<RelayedSamples> relayed = readRelayed(samples);
        for (const ScannedSample& sample : samples) {
            const DupResult result = verdict(relayed, sample);
            if (result == DupResult::TargetUnreadable)
                return true;
            reachedEnd = result == DupResult::Duplicate || tooOld(sample.time) ||
                         (floor->isValid() && sample.time < *floor);
            if (reachedEnd)
                break;
            found.append(sample);
        }
    }
    // At least one a scan (a setting below 1 is a mistake the settings check names), or the
    // window would wait for good.
    const qsizetype perScan = std::max<qsizetype>(1, m_context.settings.collection.CatchUpSamples);
    const qsizetype now = std::min(found.size(), perScan);
    if (!found.isEmpty())
        m_events.AppendEventLine(ScanLines::CatchingUp.arg(found.size()).arg(now));
    missed = QList<ScannedSample>(found.crbegin(), found.crbegin() + now); // oldest first
    return now == found.size();
}

std::optional<QDateTime> SourceScanner::catchUpFloor() {
    if (m_context.settings.collection.AgeEnable)
        return QDateTime(); // the age limit ends the catch-up
    // Without an age limit, back to this device's newest batch; a device without batches has
    // nothing known to have been missed.
    Database& target = m_context.target;
    const auto newest =
        target.queryValue(NewestBatchSql(), {m_context.settings.mapping.DeviceCode});
    if (!newest) {
        reportDbError(m_context.logs, Form, QStringLiteral("CheckDup"), target.lastError());
        return std::nullopt;
    }
    const QDateTime floor = dateTimeFromDb(*newest);
    return floor.isValid() ? std::optional(floor) : std::nullopt;
}

QList<ScannedSample> SourceScanner::readable(const Rows& rows) {
    const SourceType& type = m_context.sourceType;
    QList<ScannedSample> samples;
    samples.reserve(rows.size());
    for (const QSqlRecord& row : rows) {
        const QVariant stored = row.value(type.TimeField);
        const QDateTime time = dateTimeFromDb(stored);
        if (time.isValid()) {
            samples.append({sampleKey(row), time, stored});
            continue;
        }
        // Said once per sample, not at every scan that still finds it.
        const QString key = row.value(type.KeyField).toString();
        if (m_unreadableReported.contains(key))
            continue;
        m_unreadableReported.insert(key);
        const QString line = ScanLines::UnreadableTime.arg(key, stored.toString());
        m_events.AppendEventLine(line);
        reportFault(m_context.logs, Form, QStringLiteral("ScanSource"), line);
    }
    return samples;
}

std::optional<RelayedSamples> SourceScanner::readRelayed(const QList<ScannedSample>& samples) {
    if (samples.isEmpty())
        return RelayedSamples();
    const auto [oldest, newest] = std::minmax_element(
        samples.cbegin(), samples.cend(),
        [](const ScannedSample& a, const ScannedSample& b) { return a.time < b.time; });
    auto relayed = RelayedSamples::read(m_context.target, m_context.settings.mapping.DeviceCode,
                                        oldest->time, newest->time);
    if (!relayed)
        reportDbError(m_context.logs, Form, QStringLiteral("CheckDup"),
                      m_context.target.lastError());
    return relayed;
}

DupResult SourceScanner::verdict(const std::optional<RelayedSamples>& relayed,
                                 const ScannedSample& sample) const {
    // Whether its deletion committed is known only once the target answers: until then the
    // sample waits, and the floor of samples stored late stays below it.
    if (m_context.handled.isPending(sample.time))
        return DupResult::TargetUnreadable;
    if (m_context.handled.contains(sample.time) ||
        m_relayedThisScan.contains(sample.time, matchedKey(sample)))
        return DupResult::Duplicate;
    if (!relayed)
        return DupResult::TargetUnreadable;
    return relayed->contains(sample.time, matchedKey(sample)) ? DupResult::Duplicate
                                                              : DupResult::New;
}

std::optional<qint32> SourceScanner::matchedKey(const ScannedSample& sample) const {
    const SourceType& type = m_context.sourceType;
    if (type.KeyIsText || !type.KeyTellsSamplesApart)
        return std::nullopt;
    return sample.key.SourceID;
}

DupResult SourceScanner::CheckDup(const QDateTime& sampleTime, const SampleKey& key) {
    const ScannedSample sample{key, sampleTime, {}};
    if (m_context.handled.contains(sampleTime))
        return DupResult::Duplicate;
    return verdict(readRelayed({sample}), sample);
}

bool SourceScanner::scanRow(const ScannedSample& sample,
                            const std::optional<RelayedSamples>& relayed) {
    if (tooOld(sample.time))
        return true;
    if (!m_failedSamples.due(heldName(sample), m_context.settings.collection.RetryFailedMinutes))
        return true; // failed for a reason in its data, told already; tried again when due
    switch (verdict(relayed, sample)) {
    case DupResult::Duplicate:
        // A SODIM sample that the scan still offers has free rows although it was relayed (its
        // reservation failed after the save): reserved now, it leaves the scan. A sample that
        // only shares the second with a batch that keeps no key is left free.
        if (relayedAsSodimSample(sample.time, sample.key))
            m_reader.ReserveSodimSample(sample.key);
        m_events.AppendEventLine(ScanLines::NoSamples);
        return true;
    case DupResult::TargetUnreadable:
        m_events.AppendEventLine(ScanLines::TargetUnreadable);
        noteUnsettled(sample.key);
        return false;
    case DupResult::New:
        if (processNew(sample))
            return true;
        noteUnsettled(sample.key);
        return false;
    }
    return false;
}

bool SourceScanner::processNew(const ScannedSample& sample) {
    // No connection check may reopen a connection while a batch is being written.
    setStateChecksEnabled(false);
    m_events.AppendEventLine(ScanLines::Processing);
    m_sampleStart = m_context.clock.now();
    processEvents();

    const ProcessedSample processed =
        m_reader.ProcessBatch(sample.key, sample.time, sample.storedTime);
    // The target was read before: another copy of this sample later in the scan is known so.
    if (processed.outcome == SampleOutcome::Completed)
        m_relayedThisScan.add(sample.time, matchedKey(sample));
    const bool dealtWith = report(processed, sample.key, heldName(sample));
    processEvents();
    return dealtWith;
}

bool SourceScanner::stopRequested() {
    if (m_stopped)
        return true;
    if (!m_hooks.StopRequested || !m_hooks.StopRequested())
        return false;
    m_stopped = true;
    m_events.AppendEventLine(ScanLines::Stopped);
    return true;
}

void SourceScanner::noteFutureSamples(const QDateTime& time) {
    // Said once, and again only when a newer one comes in or after they are gone.
    if (time == m_futureReported)
        return;
    m_futureReported = time;
    if (!time.isValid())
        return;
    const QString line = ScanLines::FutureSamples.arg(dateTimeToDb(time));
    m_events.AppendEventLine(line);
    reportFault(m_context.logs, Form, QStringLiteral("ScanSource"), line);
}

void SourceScanner::noteMissingTimeIndex() {
    const SourceType& type = m_context.sourceType;
    const QString checked = type.ScanTable + u'.' + type.TimeField;
    if (checked == m_indexChecked)
        return;
    const std::optional<bool> indexed =
        hasIndexLeadingWith(m_context.source, type.ScanTable, type.TimeField);
    if (!indexed)
        return;
    m_indexChecked = checked;
    if (*indexed)
        return;
    const QString line = ScanLines::NoTimeIndex.arg(type.TimeField, type.ScanTable);
    m_events.AppendEventLine(line);
    reportFault(m_context.logs, Form, QStringLiteral("ScanSource"), line);
}

void SourceScanner::reportScanFailure() {
    Database& source = m_context.source;
    const DbError error = source.lastError();
    // An ODBC connection still reports itself open after its server went away: a connection
    // that cannot answer the simplest query is gone as well. Closed, it shows OFFLINE at the
    // next connection check, which opens it again.
    if (!answers(source)) {
        reportDbError(m_context.logs, Form, QStringLiteral("ScanSource"), error);
        m_events.AppendEventLines({SourceErrorPrefix, error.description});
        source.close();
        m_scanError.clear();
        return;
    }
    // The source answers, so the query itself does not fit it (another source type, a table
    // missing): reconnecting cannot help. The event box, rewritten at every scan, keeps showing
    // the error; the message log gets it once.
    m_events.AppendEventLine(ScanLines::ScanFailed + error.description);
    if (error.description != m_scanError)
        reportDbError(m_context.logs, Form, QStringLiteral("ScanSource"), error);
    m_scanError = error.description;
}

bool SourceScanner::relayedAsSodimSample(const QDateTime& sampleTime, const SampleKey& key) {
    if (m_context.sourceType.dbSourceType != QLatin1String("SODIM"))
        return false;
    Database& target = m_context.target;
    const auto batches =
        target.query(SodimBatchesSql(), {m_context.settings.mapping.DeviceCode, key.SourceID});
    if (!batches) {
        reportDbError(m_context.logs, Form, QStringLiteral("CheckDup"), target.lastError());
        return false;
    }
    return anyStampedAt(*batches, sampleTime);
}

SampleKey SourceScanner::sampleKey(const QSqlRecord& row) const {
    const SourceType& type = m_context.sourceType;
    SampleKey key;
    if (type.KeyIsText)
        key.AltSourceID = row.value(type.KeyField).toString();
    else
        key.SourceID = row.value(type.KeyField).toInt();
    return key;
}

bool SourceScanner::tooOld(const QDateTime& sampleTime) const {
    const Settings& settings = m_context.settings;
    return settings.collection.AgeEnable &&
           minuteOf(m_context.clock.now()) - minuteOf(sampleTime) > settings.collection.MaxAge;
}
bool SourceScanner::report(const ProcessedSample& processed, const SampleKey& key,
                           const QString& heldAs) {
    if (heldForRetry(processed, key, heldAs))
        return true;
    switch (processed.outcome) {
    case SampleOutcome::Completed:
        m_events.AppendEventLine(
            QStringLiteral("Sample completed (Batch ID %1)").arg(processed.ShownBatchID));
        m_events.AppendEventLine(
            QStringLiteral("Time (sec) = %1")
                .arg(secondBoundariesBetween(m_sampleStart, m_context.clock.now())));
        return true;
    case SampleOutcome::Canceled:
        m_events.AppendEventLine(ScanLines::Canceled);
        return true;
    case SampleOutcome::NoMachine:
        m_events.AppendEventLine(ScanLines::NoMachine);
        return true;
    case SampleOutcome::NotFound:
        m_events.AppendEventLine(ScanLines::NotFound);
        return true;
    case SampleOutcome::SourceUnreadable:
        m_events.AppendEventLine(ScanLines::SourceUnreadable);
        return false;
    case SampleOutcome::TargetUnreadable:
        m_events.AppendEventLine(ScanLines::TargetUnreadable);
        return false;
    case SampleOutcome::SaveFailed:
        m_events.AppendEventLine(ScanLines::SaveFailed);
        return false;
    case SampleOutcome::DataRefused:
        return true; // held by heldForRetry
    }
    return false;
}

bool SourceScanner::heldForRetry(const ProcessedSample& processed, const SampleKey& key,
                                 const QString& heldAs) {
    const int retryMinutes = m_context.settings.collection.RetryFailedMinutes;
    QString firstLine;
    if (processed.outcome == SampleOutcome::DataRefused)
        firstLine =
            ScanLines::DataRefused.arg(key.text(), processed.reason, QString::number(retryMinutes));
    // The save told its reason. With both connections fine that reason lies in the sample;
    // otherwise the next cycle reconnects and tries again.
    else if (processed.outcome == SampleOutcome::SaveFailed && !processed.mayPass &&
             answers(m_context.target) && answers(m_context.source))
        firstLine = ScanLines::DataFailed.arg(key.text(), QString::number(retryMinutes));
    if (firstLine.isEmpty()) {
        m_failedSamples.forget(heldAs);
        return false;
    }
    if (m_failedSamples.failed(heldAs)) {
        m_events.AppendEventLine(firstLine);
        reportFault(m_context.logs, Form, QStringLiteral("ScanSource"), firstLine);
    }
    return true;
}

void SourceScanner::setStateChecksEnabled(bool enabled) {
    if (m_hooks.SetStateChecksEnabled)
        m_hooks.SetStateChecksEnabled(enabled);
}

void SourceScanner::processEvents() {
    if (m_hooks.ProcessEvents)
        m_hooks.ProcessEvents();
}

} // namespace tqc
