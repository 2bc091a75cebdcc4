#include "source/SourceScanner.h"

#include "db/Database.h"
#include "db/ErrorReport.h"
#include "log/EventBox.h"
#include "platform/Clock.h"
#include "settings/Settings.h"
#include "source/HandledSamples.h"
#include "source/ScanPager.h"
#include "source/SourceQueries.h"

#include <QLocale>

#include <algorithm>

namespace tqc {

QString newestBatchSql() {
    return QStringLiteral("SELECT MAX(dtBatchDate) FROM xdatInspBatch WHERE kcDevice = ?");
}

QString highestRelayedKeySql(bool withinAgeLimit) {
    QString sql = QStringLiteral("SELECT MAX(intSourceID) FROM xdatInspBatch WHERE kcDevice = ?");
    if (withinAgeLimit)
        sql += QStringLiteral(" AND dtBatchDate >= ?");
    return sql;
}

namespace {

const QString Form = QStringLiteral("frmMain");

// The minute a time stamp falls in, counted from the epoch: the age limit counts the minute
// boundaries crossed, not elapsed minutes.
qint64 minuteOf(const QDateTime& t) {
    const qint64 seconds = t.toSecsSinceEpoch();
    return seconds >= 0 ? seconds / 60 : (seconds - 59) / 60;
}

} // namespace

SourceScanner::SourceScanner(AcquisitionContext context, SampleReader& reader, EventBox& events,
                             ScanHooks hooks)
    : m_context(context)
    , m_reader(reader)
    , m_events(events)
    , m_hooks(std::move(hooks))
    , m_duplicates(context)
    , m_report(context, events) {}

void SourceScanner::ScanSource() {
    const QDateTime start = m_context.clock.now();
    m_stopped = false;
    m_duplicates.startScan();
    m_events.setEventText(QStringLiteral("Scan for new samples at ") +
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
        m_events.appendEventLine(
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
    if (const std::optional<QString> failure = m_keyFloor.save()) {
        m_events.appendEventLine(*failure);
        reportFault(m_context.logs, Form, QStringLiteral("ScanSource"), *failure);
    }

    setStateChecksEnabled(true);
    if (m_context.logs.enabled())
        m_context.logs.logPerformance(Form, QStringLiteral("ScanSource"), start,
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
            m_report.scanFailed();
            return false;
        }
        for (const ScannedSample& sample : readable(*rows)) {
            if (sample.time <= latest)
                window.append(sample);
            else if (!future.isValid())
                future = sample.time;
        }
    }
    m_report.scanWorked();
    m_report.checkTimeIndex();
    m_report.futureSamples(future);
    if (window.isEmpty())
        return true;
    m_windowLowestKey = std::min_element(window.cbegin(), window.cend(),
                                         [](const ScannedSample& a, const ScannedSample& b) {
                                             return a.key.SourceID < b.key.SourceID;
                                         })
                            ->key.SourceID;

    const std::optional<RelayedSamples> relayed = m_duplicates.readRelayed(window);
    // A full window whose oldest sample is new may have unrelayed samples behind it.
    QList<ScannedSample> missed;
    bool complete = true;
    if (!pager.atEnd() && !tooOld(window.last().time) &&
        m_duplicates.verdict(relayed, window.last()) == DupResult::New)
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

std::optional<QVariant> SourceScanner::highestRelayedKey() {
    const QDateTime oldest = ageLimitStart();
    const bool withinAgeLimit = oldest.isValid();
    QVariantList values{batchDevice(m_context.settings.mapping.DeviceCode)};
    if (withinAgeLimit)
        values << oldest;
    // A target that cannot be read is reported by the walk's duplicate test; the floor is
    // looked for again at the next scan.
    return m_context.target.queryValue(highestRelayedKeySql(withinAgeLimit), values);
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
        const std::optional<RelayedSamples> relayed = m_duplicates.readRelayed(samples);
        for (const ScannedSample& sample : samples) {
            const DupResult result = m_duplicates.verdict(relayed, sample);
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
        m_events.appendEventLine(ScanLines::CatchingUp.arg(found.size()).arg(now));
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
        target.queryValue(newestBatchSql(), {batchDevice(m_context.settings.mapping.DeviceCode)});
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
        m_report.unreadableTime(row.value(type.KeyField).toString(), stored);
    }
    return samples;
}

bool SourceScanner::scanRow(const ScannedSample& sample,
                            const std::optional<RelayedSamples>& relayed) {
    if (tooOld(sample.time))
        return true;
    if (!m_report.due(sample))
        return true; // failed for a reason in its data, told already; tried again when due
    switch (m_duplicates.verdict(relayed, sample)) {
    case DupResult::Duplicate:
        // A sample of a type that reserves rows, which the scan still offers, has free rows
        // although it was relayed (its reservation failed after the save): reserved now, it
        // leaves the scan. A sample that only shares the second with a batch that keeps no key
        // is left free.
        if (m_duplicates.relayedUnderOwnKey(sample.time, sample.key))
            m_reader.reserveSodimSample(sample.key);
        m_events.appendEventLine(ScanLines::NoSamples);
        return true;
    case DupResult::TargetUnreadable:
        m_events.appendEventLine(ScanLines::TargetUnreadable);
        noteUnsettled(sample.key);
        return false;
    case DupResult::New:
        if (processNew(sample) != SampleFate::Unsettled)
            return true;
        noteUnsettled(sample.key);
        return false;
    }
    return false;
}

SourceScanner::SampleFate SourceScanner::processNew(const ScannedSample& sample) {
    // No connection check may reopen a connection while a batch is being written.
    setStateChecksEnabled(false);
    m_events.appendEventLine(ScanLines::Processing);
    m_sampleStart = m_context.clock.now();
    processEvents();

    const ProcessedSample processed =
        m_reader.ProcessBatch(sample.key, sample.time, sample.storedTime);
    // The target was read before: another copy of this sample later in the scan is known so.
    if (processed.outcome == SampleOutcome::Completed)
        m_duplicates.noteRelayed(sample);
    const bool dealtWith = m_report.sampleProcessed(processed, sample, m_sampleStart);
    processEvents();
    if (!dealtWith)
        return SampleFate::Unsettled;
    const bool settled = processed.outcome == SampleOutcome::Completed ||
                         processed.outcome == SampleOutcome::NotFound;
    return settled ? SampleFate::Settled : SampleFate::PutOff;
}

bool SourceScanner::stopRequested() {
    if (m_stopped)
        return true;
    if (!m_hooks.StopRequested || !m_hooks.StopRequested())
        return false;
    m_stopped = true;
    m_events.appendEventLine(ScanLines::Stopped);
    return true;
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

QDateTime SourceScanner::ageLimitStart() const {
    const Settings& settings = m_context.settings;
    if (!settings.collection.AgeEnable)
        return {};
    return QDateTime::fromSecsSinceEpoch(
        (minuteOf(m_context.clock.now()) - settings.collection.MaxAge - 1) * 60);
}

bool SourceScanner::tooOld(const QDateTime& sampleTime) const {
    const Settings& settings = m_context.settings;
    return settings.collection.AgeEnable &&
           minuteOf(m_context.clock.now()) - minuteOf(sampleTime) > settings.collection.MaxAge;
}

void SourceScanner::setStateChecksEnabled(bool enabled) {
    if (m_hooks.setStateChecksEnabled)
        m_hooks.setStateChecksEnabled(enabled);
}

void SourceScanner::processEvents() {
    if (m_hooks.ProcessEvents)
        m_hooks.ProcessEvents();
}

void SourceScanner::useKeyFloorFile(const QString& path) {
    if (const std::optional<QString> refusal =
            m_keyFloor.useFile(path, keyFloorSource(m_context.settings)))
        m_events.appendEventLine(*refusal);
}

} // namespace tqc
