#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

namespace tqc {

class Database;

// Time stamps (to the second) of samples that were relayed but whose batch is no longer in the
// target (deleted by validation). The duplicate test consults it so such a sample is not relayed,
// deleted and audited again. With a file (in the program folder) the memory survives a restart
// and a crash. The age limit bounds its use.
//
// A deletion is kept in two steps around the save's commit: before it, the stamp with the key of
// the batch whose deletion is audited ("pending", on disk before the commit); after it, the stamp
// alone ("handled"). A crash between the two leaves the stamp pending: the audit row in the
// target then tells whether the deletion committed (handled) or not (the sample is offered
// again). Until that is known the sample is held back, so it is never audited twice and never
// lost. Files of earlier versions hold handled stamps only, and read as such.
class HandledSamples {
public:
    // Reads the stamps kept in `path` (a missing file holds none) and keeps later changes there.
    // False when the file was refused (see readStateFile): the memory then starts empty and
    // readRefusal() tells what was set aside.
    bool useFile(const QString& path);
    const QString& readRefusal() const { return m_readRefusal; }

    // Before the commit: the sample's batch `kcInspBatch` is deleted and audited in the
    // transaction. False when the stamp could not be kept in the file (the memory holds it).
    bool addPending(const QDateTime& sampleTime, qint32 kcInspBatch);
    // After the commit: the deletion is done.
    void confirm(const QDateTime& sampleTime);
    // The transaction was rolled back: the sample is offered again.
    void remove(const QDateTime& sampleTime);
    // Handled, or pending: either way not to be relayed now.
    bool contains(const QDateTime& sampleTime) const;
    bool hasPending() const { return !m_pending.isEmpty(); }
    // Its deletion's commit is not known yet (the target could not be read to settle it).
    bool isPending(const QDateTime& sampleTime) const;
    // Settles the pending stamps left by a crash from the audit rows in `target`: found, the
    // sample is handled; not found, it is offered again. False when the target could not be
    // read: those stamps stay pending and are settled at a later call.
    bool settlePending(Database& target);
    // The read settlePending sends for each pending stamp: the audit rows of one batch key.
    static QString auditRowCountSql();
    // Forgets stamps older than `oldest`, so the set stays small over months of running.
    void forgetBefore(const QDateTime& oldest);

    const QString& filePath() const { return m_path; }

private:
    static qint64 key(const QDateTime& t) { return t.toSecsSinceEpoch(); }
    bool append(const QByteArray& text) const;
    bool rewrite() const;

    QSet<qint64> m_seconds;          // handled
    QHash<qint64, qint32> m_pending; // stamp -> the batch whose deletion may have committed
    QString m_path;                  // empty: kept for the run only
    QString m_readRefusal;           // the event line for a refused file
};

} // namespace tqc
