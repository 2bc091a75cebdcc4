#include "source/HandledSamples.h"

#include "db/Database.h"

#include "platform/StateFile.h"

#include <algorithm>

namespace tqc {

namespace {

// One stamp a line, as seconds since the epoch: independent of the zone and the locale. A
// pending stamp is followed by the key of the batch whose deletion it waits for.
QByteArray handledLine(qint64 seconds) {
    return QByteArray::number(seconds) + '\n';
}

// Far beyond what the age limit lets accumulate.
constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

QByteArray pendingLine(qint64 seconds, qint32 kcInspBatch) {
    return QByteArray::number(seconds) + ' ' + QByteArray::number(kcInspBatch) + '\n';
}

} // namespace

bool HandledSamples::useFile(const QString& path) {
    m_path = path;
    m_seconds.clear();
    m_pending.clear();
    m_readRefusal.clear();
    const StateFileRead file = readStateFile(path, MaxFileBytes);
    if (file.outcome == StateFileRead::Outcome::Refused)
        m_readRefusal = file.refusal;
    if (file.outcome != StateFileRead::Outcome::Read)
        return file.outcome == StateFileRead::Outcome::Missing;
    QList<QByteArray> lines = file.content.split('\n');
    // A last line cut short by a crash (no line end) is left out: "t 45" of "t 4567" would name
    // another batch. After the last line end the split leaves that part, or nothing.
    lines.removeLast();
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool isNumber = false;
        const qint64 seconds = fields.first().toLongLong(&isNumber);
        if (!isNumber)
            continue;
        if (fields.size() == 1) {
            m_seconds.insert(seconds);
            continue;
        }
        const qint32 batch = fields.at(1).toInt(&isNumber);
        if (isNumber && fields.size() == 2)
            m_pending.insert(seconds, batch);
    }
    // A stamp confirmed after its pending line is handled.
    m_pending.removeIf([this](const auto& stamp) { return m_seconds.contains(stamp.key()); });
    return true;
}

bool HandledSamples::addPending(const QDateTime& sampleTime, qint32 kcInspBatch) {
    m_pending.insert(key(sampleTime), kcInspBatch);
    // On disk before the transaction commits: a crash right after the commit must not lose it.
    return append(pendingLine(key(sampleTime), kcInspBatch));
}

void HandledSamples::confirm(const QDateTime& sampleTime) {
    const qint64 seconds = key(sampleTime);
    m_pending.remove(seconds);
    m_seconds.insert(seconds);
    // Left pending on disk when this fails: settled from the audit row after a restart.
    append(handledLine(seconds));
}

void HandledSamples::remove(const QDateTime& sampleTime) {
    const bool removed = m_seconds.remove(key(sampleTime));
    if (m_pending.remove(key(sampleTime)) || removed)
        rewrite();
}

bool HandledSamples::isPending(const QDateTime& sampleTime) const {
    return m_pending.contains(key(sampleTime));
}

bool HandledSamples::contains(const QDateTime& sampleTime) const {
    return m_seconds.contains(key(sampleTime)) || m_pending.contains(key(sampleTime));
}

QString HandledSamples::auditRowCountSql() {
    return QStringLiteral("SELECT COUNT(*) FROM xlogStartup WHERE kcInspBatch = ?");
}

bool HandledSamples::settlePending(Database& target) {
    if (m_pending.isEmpty())
        return true;
    bool settledAll = true;
    for (auto stamp = m_pending.begin(); stamp != m_pending.end();) {
        // A deletion's audit row names the deleted batch, whose key no other batch gets again.
        const auto audits = target.queryValue(auditRowCountSql(), {stamp.value()});
        if (!audits) {
            settledAll = false;
            ++stamp;
            continue;
        }
        if (audits->toInt() > 0)
            m_seconds.insert(stamp.key());
        stamp = m_pending.erase(stamp);
    }
    rewrite();
    return settledAll;
}

void HandledSamples::forgetBefore(const QDateTime& oldest) {
    const qint64 limit = key(oldest);
    const auto removed = m_seconds.removeIf([limit](qint64 s) { return s < limit; }) +
                         m_pending.removeIf([limit](const auto& p) { return p.key() < limit; });
    if (removed > 0)
        rewrite();
}

bool HandledSamples::append(const QByteArray& text) const {
    if (m_path.isEmpty())
        return true;
    return appendToStateFile(m_path, text).isEmpty();
}

bool HandledSamples::rewrite() const {
    if (m_path.isEmpty())
        return true;
    QList<qint64> sorted(m_seconds.cbegin(), m_seconds.cend());
    std::sort(sorted.begin(), sorted.end());
    QByteArray text;
    for (qint64 seconds : sorted)
        text += handledLine(seconds);
    for (auto stamp = m_pending.cbegin(); stamp != m_pending.cend(); ++stamp)
        text += pendingLine(stamp.key(), stamp.value());
    return replaceStateFile(m_path, text, true).isEmpty();
}

} // namespace tqc
