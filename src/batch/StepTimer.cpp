/*
 * Writes a numbered step time to the diagnostic logs only while timing is on; step("Save", 7) logs
 * "Save - 007".
 */
#include "batch/StepTimer.h"

#include "monitor/DiagnosticLogs.h"

namespace tqc {

namespace {

const QString MainWindowCaption = QStringLiteral(" Travenor QC");

} // namespace

void StepTimer::step(const QString& procedure, int number) {
    if (m_on)
        m_logs.LogStepTime(MainWindowCaption, QStringLiteral("%1 - %2").arg(procedure).arg(
                                                  number, 3, 10, QChar(u'0')));
}

} // namespace tqc
