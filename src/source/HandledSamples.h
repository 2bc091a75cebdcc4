#pragma once

#include <QDateTime>
#include <QSet>

namespace tqc {

// Time stamps (to the second) of samples that were relayed but whose batch is no longer in the
// target (deleted by validation). The duplicate test consults it so such a sample is not relayed,
// deleted and audited again at every scan. Kept for the run; the age limit bounds its use.
class HandledSamples {
public:
    void add(const QDateTime& sampleTime);
    bool contains(const QDateTime& sampleTime) const;
    // Forgets stamps older than `oldest`, so the set stays small over months of running.
    void forgetBefore(const QDateTime& oldest);

private:
    static qint64 key(const QDateTime& t) { return t.toSecsSinceEpoch(); }
    QSet<qint64> m_seconds;
};

} // namespace tqc
