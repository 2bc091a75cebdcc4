/*
 * While on, logs a step row under the program title with one leading space; step 4 becomes
 * "SaveNewBatch - 004".
 */
#include "log/StepTimer.h"

#include "log/DiagnosticLogs.h"
#include "platform/ProgramIdentity.h"

namespace tqc {

void StepTimer::step(const QString& procedure, int number) {
    if (m_on)
        m_logs.logStepTime(u' ' + programTitle(), QStringLiteral("%1 - %2").arg(procedure).arg(
                                                      number, 3, 10, QChar(u'0')));
}

} // namespace tqc
