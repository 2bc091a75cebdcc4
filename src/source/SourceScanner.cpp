#include "source/SourceScanner.h"

#include "db/Connections.h"
#include "db/Database.h"
#include "monitor/EventBox.h"
#include "platform/Clock.h"
#include "settings/Settings.h"
#include "source/ErrorReport.h"
#include "source/HandledSamples.h"
#include "source/SourceQueries.h"

#include <QLocale>

#include <algorithm>

namespace tqc {

namespace {

const QString Form = QStringLiteral("frmMain");
constexpr int MinDuplicateWindow = 20; // the fewest of the device's newest batches compared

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

QString keyText(const SampleKey& key) {
    return key.AltSourceID.isEmpty() ? QString::number(key.SourceID) : key.AltSourceID;
}

// Whether one of the batches (dtBatchDate first) is stamped sampleTime, compared as text to the
// second: fractions of a second on either side do not count.
bool anyStampedAt(const Rows& batches, const QDateTime& sampleTime) {
    const QString wanted = dateTimeToDb(sampleTime);
    return std::any_of(batches.cbegin(), batches.cend(), [&wanted](const QSqlRecord& batch) {
        return dateTimeToDb(dateTimeFromDb(batch.value(0))) == wanted;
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
    m_events.SetEventText(QStringLiteral("Scan for new samples at ") +
                          QLocale::c().toString(start.time(), QStringLiteral("HH:mm:ss")));
    // A deleted sample older than the age limit is never offered again.
    if (m_context.settings.collection.AgeEnable)
        m_context.handled.forgetBefore(QDateTime::fromSecsSinceEpoch(
            (minuteOf(start) - m_context.settings.collection.MaxAge) * 60));
    // A source type the program does not know is a settings mistake: there is no query to send.
    if (m_context.sourceType.dbSourceType.isEmpty()) {
        m_events.AppendEventLine(
            ScanLines::UnknownSourceType.arg(m_context.settings.mapping.dbSourceType));
        setStateChecksEnabled(true);
        return;
    }

    Database& source = m_context.source;
    const SourceQuery scan = ScanQuery(m_context.sourceType, source.dialect());
    const auto rows = source.query(scan.sql, scan.values);
    if (!rows) {
        reportScanFailure();
    } else {
        m_scanError.clear();
        for (auto row = rows->crbegin(); row != rows->crend(); ++row) // newest first: walk back
            scanRow(*row);
    }

    setStateChecksEnabled(true);
    if (m_context.logs.enabled())
        m_context.logs.LogPerformance(Form, QStringLiteral("ScanSource"), start,
                                      m_context.clock.now());
}

void SourceScanner::scanRow(const QSqlRecord& row) {
    const SourceType& type = m_context.sourceType;
    const QDateTime sampleTime = dateTimeFromDb(row.value(type.TimeField));
    if (!sampleTime.isValid()) {
        reportFault(m_context.logs, Form, QStringLiteral("ScanSource"),
                    QStringLiteral("Sample %1 has no valid %2")
                        .arg(row.value(type.KeyField).toString(), type.TimeField));
        return;
    }
    if (tooOld(sampleTime))
        return;
    const SampleKey key = sampleKey(row);
    const QString heldAs = dateTimeToDb(sampleTime) + QLatin1Char(' ') + keyText(key);
    if (!m_failedSamples.due(heldAs, m_context.settings.collection.RetryFailedMinutes))
        return; // failed for a reason in its data, told already; tried again when due
    switch (CheckDup(sampleTime)) {
    case DupResult::Duplicate:
        // A SODIM sample that the scan still offers has free rows although it was relayed (its
        // reservation failed after the save): reserved now, it leaves the scan. Another sample
        // that merely shares the second with a batch is left free.
        if (relayedAsSodimSample(sampleTime, key))
            m_reader.ReserveSodimSample(key);
        m_events.AppendEventLine(ScanLines::NoSamples);
        return;
    case DupResult::TargetUnreadable:
        m_events.AppendEventLine(ScanLines::TargetUnreadable);
        return;
    case DupResult::New:
        break;
    }

    // No connection check may reopen a connection while a batch is being written.
    setStateChecksEnabled(false);
    m_events.AppendEventLine(ScanLines::Processing);
    m_sampleStart = m_context.clock.now();
    processEvents();

    report(m_reader.ProcessBatch(key, sampleTime), key, heldAs);
    processEvents();
}

void SourceScanner::reportScanFailure() {
    Database& source = m_context.source;
    const DbError error = source.lastError();
    // An ODBC connection still reports itself open after its server went away: a connection
    // that cannot answer the simplest query is gone as well. Closed, it shows OFFLINE at the
    // next connection check, which opens it again.
    if (!source.isOpen() || !source.queryValue(QStringLiteral("SELECT 1"))) {
        reportDbError(m_context.logs, Form, QStringLiteral("ScanSource"), error);
        m_events.AppendEventLine(SourceErrorPrefix + QStringLiteral("\r\n") + error.description);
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
    const auto batches = target.query(QStringLiteral("SELECT dtBatchDate FROM xdatInspBatch "
                                                     "WHERE kcDevice = ? AND intSourceID = ?"),
                                      {m_context.settings.mapping.DeviceCode, key.SourceID});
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

DupResult SourceScanner::CheckDup(const QDateTime& sampleTime) {
    if (m_context.handled.contains(sampleTime))
        return DupResult::Duplicate;
    // Never fewer batches than the scan reads samples: with a wide age limit, a relayed sample
    // beyond the window would count as new and be relayed again at every scan.
    const int window = std::max(MinDuplicateWindow, m_context.sourceType.ScanSamples);
    Database& target = m_context.target;
    const Dialect& dialect = target.dialect();
    const auto batches =
        target.query(QStringLiteral("Select ") + dialect.topPrefix(window) +
                         QStringLiteral("dtBatchDate from xdatInspBatch Where kcDevice = ?"
                                        " Order By dtBatchDate DESC") +
                         dialect.limitSuffix(window),
                     {m_context.settings.mapping.DeviceCode});
    if (!batches) {
        reportDbError(m_context.logs, Form, QStringLiteral("CheckDup"), target.lastError());
        return DupResult::TargetUnreadable;
    }
    return anyStampedAt(*batches, sampleTime) ? DupResult::Duplicate : DupResult::New;
}

void SourceScanner::report(const ProcessedSample& processed, const SampleKey& key,
                           const QString& heldAs) {
    if (heldForRetry(processed, key, heldAs))
        return;
    switch (processed.outcome) {
    case SampleOutcome::Completed:
        m_events.AppendEventLine(
            QStringLiteral("Sample completed (Batch ID %1)").arg(processed.ShownBatchID));
        m_events.AppendEventLine(
            QStringLiteral("Time (sec) = %1")
                .arg(secondBoundariesBetween(m_sampleStart, m_context.clock.now())));
        return;
    case SampleOutcome::Canceled:
        m_events.AppendEventLine(ScanLines::Canceled);
        return;
    case SampleOutcome::NoMachine:
        m_events.AppendEventLine(ScanLines::NoMachine);
        return;
    case SampleOutcome::NotFound:
        m_events.AppendEventLine(ScanLines::NotFound);
        return;
    case SampleOutcome::SourceUnreadable:
        m_events.AppendEventLine(ScanLines::SourceUnreadable);
        return;
    case SampleOutcome::TargetUnreadable:
        m_events.AppendEventLine(ScanLines::TargetUnreadable);
        return;
    case SampleOutcome::SaveFailed:
        m_events.AppendEventLine(ScanLines::SaveFailed);
        return;
    case SampleOutcome::DataRefused:
        return; // held by heldForRetry
    }
}

bool SourceScanner::heldForRetry(const ProcessedSample& processed, const SampleKey& key,
                                 const QString& heldAs) {
    const int retryMinutes = m_context.settings.collection.RetryFailedMinutes;
    QString firstLine;
    if (processed.outcome == SampleOutcome::DataRefused)
        firstLine = ScanLines::DataRefused.arg(keyText(key), processed.reason,
                                               QString::number(retryMinutes));
    // The save told its reason. With both connections fine that reason lies in the sample;
    // otherwise the next cycle reconnects and tries again.
    else if (processed.outcome == SampleOutcome::SaveFailed && answers(m_context.target) &&
             answers(m_context.source))
        firstLine = ScanLines::DataFailed.arg(keyText(key), QString::number(retryMinutes));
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
