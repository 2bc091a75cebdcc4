#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

namespace tqc {

// What a file looked like: a writer changes its size or its modification time.
struct FileLook {
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const FileLook&) const = default;
};
FileLook lookOf(const QString& path);

// Tells files the instrument may still be writing from settled ones. A file is settled when it
// has not changed for the given seconds: its modification time is that old, or it has looked
// the same since this watch first saw it that long ago (which also copes with a writer whose
// clock runs ahead).
class FileStability {
public:
    bool isSettled(const QString& path, const QDateTime& now, int seconds);
    // How long this watch has seen the file unchanged, by its own observation alone (0 for a
    // file it has not seen).
    qint64 watchedUnchangedSecs(const QString& path, const QDateTime& now) const;
    // Forgets every file but these (the folder's present files), so the watch stays small.
    void keepOnly(const QSet<QString>& paths);

private:
    struct Sighting {
        FileLook look;
        QDateTime since;
    };
    QHash<QString, Sighting> m_seen;
};

} // namespace tqc
