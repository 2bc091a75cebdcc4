#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

namespace tqc {

// Time stamps (to the second) of samples that were relayed but whose batch is no longer in the
// target (deleted by validation). The duplicate test consults it so such a sample is not relayed,
// deleted and audited again. With a file (in the program folder) the memory survives a restart
// and a crash: a stamp is written and flushed before the save's transaction commits, and taken
// back when the commit fails. The age limit bounds its use.
class HandledSamples {
public:
    // Reads the stamps kept in `path` (a missing file holds none) and keeps later changes there.
    // False when the file exists but cannot be read: the memory then starts empty.
    bool useFile(const QString& path);

    // False when the stamp could not be kept in the file (the memory holds it anyway).
    bool add(const QDateTime& sampleTime);
    void remove(const QDateTime& sampleTime);
    bool contains(const QDateTime& sampleTime) const;
    // Forgets stamps older than `oldest`, so the set stays small over months of running.
    void forgetBefore(const QDateTime& oldest);

    const QString& filePath() const { return m_path; }

private:
    static qint64 key(const QDateTime& t) { return t.toSecsSinceEpoch(); }
    bool append(qint64 seconds) const;
    bool rewrite() const;

    QSet<qint64> m_seconds;
    QString m_path; // empty: kept for the run only
};

} // namespace tqc
