#pragma once

#include <QString>

namespace tqc {

class DiagnosticLogs;

// The numbered step rows of a timed procedure ("SaveNewBatch - 004"), written to the performance
// log under the main window's caption, and only while DebugWindow is on.
class StepTimer {
public:
    StepTimer(DiagnosticLogs& logs, bool on)
        : m_logs(logs)
        , m_on(on) {}

    bool isOn() const { return m_on; }
    void step(const QString& procedure, int number);

private:
    DiagnosticLogs& m_logs;
    bool m_on;
};

} // namespace tqc
