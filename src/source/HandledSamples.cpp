#include "source/HandledSamples.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

#include <unistd.h>

namespace tqc {

namespace {

// One stamp a line, as seconds since the epoch: independent of the zone and the locale.
QByteArray line(qint64 seconds) {
    return QByteArray::number(seconds) + '\n';
}

} // namespace

bool HandledSamples::useFile(const QString& path) {
    m_path = path;
    m_seconds.clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        bool isNumber = false;
        const qint64 seconds = file.readLine().trimmed().toLongLong(&isNumber);
        if (isNumber) // a line cut short by a crash is left out
            m_seconds.insert(seconds);
    }
    return true;
}

bool HandledSamples::add(const QDateTime& sampleTime) {
    m_seconds.insert(key(sampleTime));
    return append(key(sampleTime));
}

void HandledSamples::remove(const QDateTime& sampleTime) {
    if (m_seconds.remove(key(sampleTime)))
        rewrite();
}

bool HandledSamples::contains(const QDateTime& sampleTime) const {
    return m_seconds.contains(key(sampleTime));
}

void HandledSamples::forgetBefore(const QDateTime& oldest) {
    const qint64 limit = key(oldest);
    if (m_seconds.removeIf([limit](qint64 s) { return s < limit; }) > 0)
        rewrite();
}

bool HandledSamples::append(qint64 seconds) const {
    if (m_path.isEmpty())
        return true;
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray text = line(seconds);
    // On disk before the transaction commits: a crash right after the commit must not lose it.
    return file.write(text) == text.size() && file.flush() && ::fsync(file.handle()) == 0;
}

bool HandledSamples::rewrite() const {
    if (m_path.isEmpty())
        return true;
    QList<qint64> sorted(m_seconds.cbegin(), m_seconds.cend());
    std::sort(sorted.begin(), sorted.end());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (qint64 seconds : sorted)
        file.write(line(seconds));
    return file.commit();
}

} // namespace tqc
