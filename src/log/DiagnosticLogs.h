#pragma once

#include "log/CappedLog.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QVariant>

namespace tqc {

// Performance row: Process Start/End hold date-times (logPerformance) or tick counts
// (logStepTime); Duration is in seconds.
struct PerformanceRow {
    QString form;
    QString procedure;
    QVariant processStart;
    QVariant processEnd;
    double durationSec = 0;
};

struct MessageRow {
    QDateTime when;
    QString form;
    QString procedure;
    qint16 line = 0;
    QString source;
    QString number;
    QString description;
};

// The two in-memory diagnostic logs and the step clock. Writers test DebugWindow themselves
// (see reportError); the log operations never fail into their caller.
class DiagnosticLogs : public QObject {
    Q_OBJECT
public:
    // Rows are stamped by `clock`, which must outlive this object.
    explicit DiagnosticLogs(const Clock& clock = systemClock(), QObject* parent = nullptr);

    // Whether errors and timings are recorded (the DebugWindow setting).
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }

    void logPerformance(const QString& form, const QString& procedure, const QDateTime& start,
                        const QDateTime& end);
    void logStepTime(const QString& form, const QString& stepLabel);
    void logMessage(const QDateTime& when, const QString& form, const QString& procedure,
                    qint16 line, const QString& source, const QString& number,
                    const QString& description);

    // The standard error handling: a message-log row stamped now, only while enabled. Every
    // failure is announced by failureReported, enabled or not, for the service's journal.
    void reportError(const QString& form, const QString& procedure, qint16 line,
                     const QString& source, const QString& number, const QString& description);

    // Timed procedures reset the step clock when they start.
    void startStepClock() { m_stepClock = ticks(); }
    qint32 stepClock() const { return m_stepClock; }

    const CappedLog<PerformanceRow>& performanceLog() const { return m_performance; }
    const CappedLog<MessageRow>& messageLog() const { return m_messages; }
    void clearPerformanceLog();
    void clearMessageLog();

signals:
    void performanceLogChanged();
    void messageLogChanged();
    // A failure went through reportError; its texts are escaped as a message-log row's are.
    void failureReported(const tqc::MessageRow& row);

private:
    // The 32-bit millisecond tick count of the monotonic clock, wrapping like the platform's.
    qint32 ticks() const;

    const Clock& m_clock;
    qint32 m_stepClock = 0;
    bool m_enabled = false;
    CappedLog<PerformanceRow> m_performance;
    CappedLog<MessageRow> m_messages;
};

// Whole seconds between two date-times, counted as second boundaries crossed.
qint64 secondBoundariesBetween(const QDateTime& start, const QDateTime& end);

} // namespace tqc
