/*
 * Keeps the capped in-memory performance and message logs and the clock that stamps their rows.
 * Performance rows come from logPerformance for date-time spans and from logStepTime for
 * tick-counter steps. Every text field of a message row goes through escapeControls. Each change
 * emits performanceLogChanged or messageLogChanged, and reportError also emits failureReported.
 */
#include "log/DiagnosticLogs.h"

#include "log/ControlEscape.h"

#include <cmath>
#include <limits>

namespace tqc {

// Counts whole-second marks passed, not elapsed time: 09:00:00.900 to 09:00:01.100 gives 1, and
// 09:00:00.100 to 09:00:00.900 gives 0. floor keeps this right before the epoch, where plain
// division would round toward zero.
qint64 secondBoundariesBetween(const QDateTime& start, const QDateTime& end) {
    const auto wholeSeconds = [](const QDateTime& t) {
        return std::floor(static_cast<double>(t.toMSecsSinceEpoch()) / 1000.0);
    };
    return static_cast<qint64>(wholeSeconds(end) - wholeSeconds(start));
}

DiagnosticLogs::DiagnosticLogs(const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock) {}

qint32 DiagnosticLogs::ticks() const {
    // Truncation to 32 bits is intended: the counter wraps, and step durations that straddle
    // the sign change are recorded as 0.
    return static_cast<qint32>(static_cast<quint32>(m_clock.elapsedMs()));
}

void DiagnosticLogs::logPerformance(const QString& form, const QString& procedure,
                                    const QDateTime& start, const QDateTime& end) {
    m_performance.add(
        {form, procedure, start, end, static_cast<double>(secondBoundariesBetween(start, end))});
    emit performanceLogChanged();
}

void DiagnosticLogs::logStepTime(const QString& form, const QString& stepLabel) {
    const qint32 now = ticks();
    // The difference of two 32-bit values always fits in 64 bits, so it can be checked before
    // narrowing. For example, m_stepClock 2147483000 and now -2147483000 after a wrap give about
    // -4.29e9, which is outside qint32, so the duration stays 0.
    const qint64 elapsed = static_cast<qint64>(now) - m_stepClock;
    double duration = 0; // stays 0 when the difference overflows 32 bits
    if (elapsed >= std::numeric_limits<qint32>::min() &&
        elapsed <= std::numeric_limits<qint32>::max())
        duration = static_cast<double>(elapsed) / 1000.0;
    m_performance.add({form, stepLabel, m_stepClock, now, duration});
    emit performanceLogChanged();
    // Read again after the row is added and signalled, so the time spent updating views is not
    // counted in the next step.
    m_stepClock = ticks();
}

namespace {

// Sources and descriptions carry server messages, file names and remote requests: one row stays
// one line wherever it is shown, exported or logged.
MessageRow escapedRow(const QDateTime& when, const QString& form, const QString& procedure,
                      qint16 line, const QString& source, const QString& number,
                      const QString& description) {
    return {when,
            escapeControls(form),
            escapeControls(procedure),
            line,
            escapeControls(source),
            escapeControls(number),
            escapeControls(description)};
}

} // namespace

void DiagnosticLogs::logMessage(const QDateTime& when, const QString& form,
                                const QString& procedure, qint16 line, const QString& source,
                                const QString& number, const QString& description) {
    m_messages.add(escapedRow(when, form, procedure, line, source, number, description));
    emit messageLogChanged();
}

void DiagnosticLogs::reportError(const QString& form, const QString& procedure, qint16 line,
                                 const QString& source, const QString& number,
                                 const QString& description) {
    const MessageRow row =
        escapedRow(m_clock.now(), form, procedure, line, source, number, description);
    // While logging is off, the row reaches only failureReported listeners; logMessage, in
    // contrast, adds its row whatever m_enabled is.
    if (m_enabled) {
        m_messages.add(row);
        emit messageLogChanged();
    }
    emit failureReported(row);
}

void DiagnosticLogs::clearPerformanceLog() {
    m_performance.clear();
    emit performanceLogChanged();
}

void DiagnosticLogs::clearMessageLog() {
    m_messages.clear();
    emit messageLogChanged();
}

} // namespace tqc
