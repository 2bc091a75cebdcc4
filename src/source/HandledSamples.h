#pragma once

#include "source/SourceQueries.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

namespace tqc {

class Database;

// Samples that were relayed but whose batch is no longer in the target (deleted by validation),
// each by its key and the second of its time stamp. The duplicate test consults it so such a
// sample is not relayed, deleted and audited again, while another sample of the same second is
// relayed as usual. With a file (in the program folder) the memory survives a restart and a
// crash. The age limit bounds its use.
//
// A deletion is kept in two steps around the save's commit: before it, the sample with the key of
// the batch whose deletion is audited ("pending", on disk before the commit); after it, the
// sample alone ("handled"). A crash between the two leaves the sample pending: the audit row in
// the target then tells whether the deletion committed (handled) or not (the sample is offered
// again). Until that is known the sample is held back, so it is never audited twice and never
// lost.
//
// Files of earlier versions name the second alone. Such a line keeps meaning what it meant then:
// every sample of that second is held back. Nothing in the target tells which sample of the
// second was deleted (the audit row names the batch, not the sample), and relaying them all
// again would delete and audit the deleted one a second time. Those lines leave the file with
// the age limit.
class HandledSamples {
public:
    // Reads the samples kept in `path` (a missing file holds none) and keeps later changes there.
    // False when the file was refused (see readStateFile): the memory then starts empty and
    // readRefusal() tells what was set aside.
    bool useFile(const QString& path);
    const QString& readRefusal() const { return m_readRefusal; }

    // Before the commit: the sample's batch `kcInspBatch` is deleted and audited in the
    // transaction. False when the sample could not be kept in the file (the memory holds it).
    bool addPending(const QDateTime& sampleTime, const SampleKey& key, qint32 kcInspBatch);
    // After the commit: the deletion is done.
    void confirm(const QDateTime& sampleTime, const SampleKey& key);
    // The transaction was rolled back: the sample is offered again.
    void remove(const QDateTime& sampleTime, const SampleKey& key);
    // Handled, or pending: either way not to be relayed now.
    bool contains(const QDateTime& sampleTime, const SampleKey& key) const;
    bool hasPending() const { return !m_pending.isEmpty(); }
    // Its deletion's commit is not known yet (the target could not be read to settle it).
    bool isPending(const QDateTime& sampleTime, const SampleKey& key) const;
    // Settles the pending samples left by a crash from the audit rows in `target`: found, the
    // sample is handled; not found, it is offered again. False when the target could not be
    // read: those samples stay pending and are settled at a later call.
    bool settlePending(Database& target);
    // The read settlePending sends for each pending sample: the audit rows of one batch key.
    static QString auditRowCountSql();
    // Forgets samples stamped before `oldest`, so the memory stays small over months of running.
    void forgetBefore(const QDateTime& oldest);

    const QString& filePath() const { return m_path; }

    // One remembered sample: the second of its time stamp and its key as the file writes it
    // ("key 167", or "text " and the text key percent-encoded). An empty key stands for every
    // sample of the second (lines of earlier versions).
    struct Stamp {
        qint64 second = 0;
        QByteArray key;

        friend bool operator==(const Stamp&, const Stamp&) = default;
        friend size_t qHash(const Stamp& stamp, size_t seed = 0) {
            return qHashMulti(seed, stamp.second, stamp.key);
        }
    };

private:
    static Stamp stampOf(const QDateTime& sampleTime, const SampleKey& key);
    bool append(const QByteArray& text) const;
    bool rewrite() const;

    QSet<Stamp> m_handled;
    QHash<Stamp, qint32> m_pending; // sample -> the batch whose deletion may have committed
    QString m_path;                 // empty: kept for the run only
    QString m_readRefusal;          // the event line for a refused file
};

} // namespace tqc
