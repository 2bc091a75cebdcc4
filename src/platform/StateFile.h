#pragma once

#include <QByteArray>
#include <QString>

namespace tqc {

// The small state files the relay keeps in its program folder (the source key floor, the handled
// samples). Whatever is planted in their place can neither hang the relay (a FIFO, a device),
// fill its memory (a link to /dev/zero, a huge file) nor redirect a write (a link under the
// file's name or its temporary's): they are opened without following links and without
// blocking, used only when they are regular files, read up to a bound, and replaced through a
// temporary created afresh.

struct StateFileRead {
    enum class Outcome {
        Read,    // `content` holds the file
        Missing, // no file: nothing kept yet
        Refused, // not usable: `refusal` says why, and where it was set aside if it was
    };
    Outcome outcome = Outcome::Missing;
    QByteArray content;
    QString refusal; // one event line naming the file, what was wrong and where it went
};

// Reads the file at `path` when it is a regular file of at most `maxBytes`. Anything else there
// (a link, FIFO, device or folder, a file too large) is renamed to "<path>.refused", replacing an
// earlier one, so that the next write starts a fresh file; a file the system cannot read just now
// is refused and left in place.
StateFileRead readStateFile(const QString& path, qint64 maxBytes);

// Replaces the file by `content`: written to "<path>.new", created exclusively, owner-only and
// without following a link (a leftover of that name is removed first: it is ours by name), then
// renamed over `path`, which replaces whatever entry is there rather than writing through it.
// Forced to the disk when `sync`. Empty on success, else the system's reason.
QString replaceStateFile(const QString& path, const QByteArray& content, bool sync);

// Appends `text` to the regular file at `path` (created owner-only when missing) and forces it to
// the disk. Refuses anything but a regular file. Empty on success, else the reason.
QString appendToStateFile(const QString& path, const QByteArray& text);

} // namespace tqc
