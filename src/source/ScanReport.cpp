#include "source/ScanReport.h"

#include "db/Connections.h"
#include "db/Database.h"
#include "db/ErrorReport.h"
#include "log/DiagnosticLogs.h"
#include "log/EventBox.h"
#include "platform/Clock.h"
#include "settings/Settings.h"
#include "source/SourceIndexCheck.h"
#include "source/SourceType.h"

namespace tqc {

namespace {

const QString Form = QStringLiteral("frmMain");

// The name a sample is held under after a failure in its data: its time and key.
QString heldName(const ScannedSample& sample) {
    return dateTimeToDb(sample.time) + QLatin1Char(' ') + sample.key.text();
}

} // namespace

bool answers(Database& db) {
    return db.isOpen() && db.queryValue(QStringLiteral("SELECT 1")).has_value();
}

ScanReport::ScanReport(AcquisitionContext context, EventBox& events)
    : m_context(context)
    , m_events(events)
    , m_failedSamples(context.clock) {}

bool ScanReport::due(const ScannedSample& sample) const {
    return m_failedSamples.due(heldName(sample), m_context.settings.collection.RetryFailedMinutes);
}

bool ScanReport::sampleProcessed(const ProcessedSample& processed, const ScannedSample& sample,
                                 const QDateTime& sampleStart) {
    if (heldForRetry(processed, sample))
        return true;
    switch (processed.outcome) {
    case SampleOutcome::Completed:
        m_events.appendEventLine(
            QStringLiteral("Sample completed (Batch ID %1)").arg(processed.shownBatchId));
        m_events.appendEventLine(
            QStringLiteral("Time (sec) = %1")
                .arg(secondBoundariesBetween(sampleStart, m_context.clock.now())));
        return true;
    case SampleOutcome::Canceled:
        m_events.appendEventLine(ScanLines::Canceled);
        return true;
    case SampleOutcome::NoMachine:
        m_events.appendEventLine(ScanLines::NoMachine);
        return true;
    case SampleOutcome::NotFound:
        m_events.appendEventLine(ScanLines::NotFound);
        return true;
    case SampleOutcome::SourceUnreadable:
        m_events.appendEventLine(ScanLines::SourceUnreadable);
        return false;
    case SampleOutcome::TargetUnreadable:
        m_events.appendEventLine(ScanLines::TargetUnreadable);
        return false;
    case SampleOutcome::SaveFailed:
        m_events.appendEventLine(ScanLines::SaveFailed);
        return false;
    case SampleOutcome::DataRefused:
        return true; // held by heldForRetry
    }
    return false;
}

bool ScanReport::heldForRetry(const ProcessedSample& processed, const ScannedSample& sample) {
    const int retryMinutes = m_context.settings.collection.RetryFailedMinutes;
    const QString key = sample.key.text();
    QString firstLine;
    if (processed.outcome == SampleOutcome::DataRefused)
        firstLine =
            ScanLines::DataRefused.arg(key, processed.reason, QString::number(retryMinutes));
    // The save told its reason. With both connections fine that reason lies in the sample;
    // otherwise the next cycle reconnects and tries again.
    else if (processed.outcome == SampleOutcome::SaveFailed && !processed.mayPass &&
             answers(m_context.target) && answers(m_context.source))
        firstLine = ScanLines::DataFailed.arg(key, QString::number(retryMinutes));
    const QString heldAs = heldName(sample);
    if (firstLine.isEmpty()) {
        m_failedSamples.forget(heldAs);
        return false;
    }
    if (m_failedSamples.failed(heldAs))
        tellFault(firstLine);
    return true;
}

void ScanReport::scanFailed() {
    Database& source = m_context.source;
    const DbError error = source.lastError();
    // An ODBC connection still reports itself open after its server went away: a connection
    // that cannot answer the simplest query is gone as well. Closed, it shows OFFLINE at the
    // next connection check, which opens it again.
    if (!answers(source)) {
        reportDbError(m_context.logs, Form, QStringLiteral("ScanSource"), error);
        m_events.appendEventLines({SourceErrorPrefix, error.description});
        source.close();
        m_scanError.clear();
        return;
    }
    // The source answers, so the query itself does not fit it (another source type, a table
    // missing): reconnecting cannot help. The event box, rewritten at every scan, keeps showing
    // the error; the message log gets it once.
    m_events.appendEventLine(ScanLines::ScanFailed + error.description);
    if (error.description != m_scanError)
        reportDbError(m_context.logs, Form, QStringLiteral("ScanSource"), error);
    m_scanError = error.description;
}

void ScanReport::futureSamples(const QDateTime& newest) {
    // Said once, and again only when a newer one comes in or after they are gone.
    if (newest == m_futureReported)
        return;
    m_futureReported = newest;
    if (newest.isValid())
        tellFault(ScanLines::FutureSamples.arg(dateTimeToDb(newest)));
}

void ScanReport::checkTimeIndex() {
    const SourceType& type = m_context.sourceType;
    const QString checked = type.ScanTable + u'.' + type.TimeField;
    if (checked == m_indexChecked)
        return;
    const std::optional<bool> indexed =
        hasIndexLeadingWith(m_context.source, type.ScanTable, type.TimeField);
    if (!indexed)
        return;
    m_indexChecked = checked;
    if (!*indexed)
        tellFault(ScanLines::NoTimeIndex.arg(type.TimeField, type.ScanTable));
}

void ScanReport::unreadableTime(const QString& key, const QVariant& stored) {
    // Said once per sample, not at every scan that still finds it.
    if (m_unreadableReported.contains(key))
        return;
    m_unreadableReported.insert(key);
    tellFault(ScanLines::UnreadableTime.arg(key, stored.toString()));
}

void ScanReport::tellFault(const QString& line) {
    m_events.appendEventLine(line);
    reportFault(m_context.logs, Form, QStringLiteral("ScanSource"), line);
}

} // namespace tqc
