/*
 * Tracks, for each sample, the monotonic time of its last failed try, so that retries are spaced
 * at least retryMinutes apart.
 */
#include "source/FailedSamples.h"

namespace tqc {

bool FailedSamples::due(const QString& sample, int retryMinutes) const {
    const auto found = m_lastTryMs.constFind(sample);
    // An unknown sample is always due. For example, 5 minutes is 300000 ms.
    return found == m_lastTryMs.cend() ||
           m_clock.elapsedMs() - *found >= qint64(retryMinutes) * 60 * 1000;
}

bool FailedSamples::failed(const QString& sample) {
    const bool first = !m_lastTryMs.contains(sample);
    m_lastTryMs.insert(sample, m_clock.elapsedMs());
    return first;
}

} // namespace tqc
