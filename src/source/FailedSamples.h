#pragma once

#include "platform/Clock.h"

#include <QHash>
#include <QString>

namespace tqc {

// The samples whose save failed for a reason in their data while both connections were fine.
// Trying them at every scan would only repeat the failure: each is told once and tried again at
// most once per interval, until the age limit takes it out of the scan.
class FailedSamples {
public:
    explicit FailedSamples(const Clock& clock)
        : m_clock(clock) {}

    // Whether the sample may be tried now: it has not failed, or its last try is
    // `retryMinutes` old.
    bool due(const QString& sample, int retryMinutes) const;
    // Notes a failed try; true when it is the sample's first, whose reason is then told.
    bool failed(const QString& sample);
    // The sample went through, or failed for another reason: it is tried as any other.
    void forget(const QString& sample) { m_lastTryMs.remove(sample); }

private:
    const Clock& m_clock;
    QHash<QString, qint64> m_lastTryMs; // monotonic time of each held sample's last try
};

} // namespace tqc
