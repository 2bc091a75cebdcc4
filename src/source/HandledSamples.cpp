#include "source/HandledSamples.h"

namespace tqc {

void HandledSamples::add(const QDateTime& sampleTime) {
    m_seconds.insert(key(sampleTime));
}

bool HandledSamples::contains(const QDateTime& sampleTime) const {
    return m_seconds.contains(key(sampleTime));
}

void HandledSamples::forgetBefore(const QDateTime& oldest) {
    const qint64 limit = key(oldest);
    m_seconds.removeIf([limit](qint64 s) { return s < limit; });
}

} // namespace tqc
