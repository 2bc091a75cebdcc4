/*
 * Records each file's size and modification time together with the moment that look was first
 * seen, and judges a file settled by either clock.
 */
#include "fileload/FileStability.h"

#include <QFileInfo>

namespace tqc {

FileLook lookOf(const QString& path) {
    const QFileInfo info(path);
    return {info.size(), info.lastModified()};
}

bool FileStability::isSettled(const QString& path, const QDateTime& now, int seconds) {
    const FileLook look = lookOf(path);
    auto seen = m_seen.find(path);
    // A new or changed look restarts the watch's own count from now.
    if (seen == m_seen.end() || !(seen->look == look))
        seen = m_seen.insert(path, {look, now});
    return look.modified.secsTo(now) >= seconds || seen->since.secsTo(now) >= seconds;
}

qint64 FileStability::watchedUnchangedSecs(const QString& path, const QDateTime& now) const {
    const auto seen = m_seen.constFind(path);
    return seen == m_seen.cend() ? 0 : seen->since.secsTo(now);
}

void FileStability::keepOnly(const QSet<QString>& paths) {
    // erase returns the next entry, so the loop advances without using an erased iterator.
    for (auto seen = m_seen.begin(); seen != m_seen.end();)
        seen = paths.contains(seen.key()) ? std::next(seen) : m_seen.erase(seen);
}

} // namespace tqc
