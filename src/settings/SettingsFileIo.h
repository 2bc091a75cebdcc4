#pragma once

#include <QByteArray>
#include <QString>

namespace tqc {

// Whole-file access for the settings file, reporting the system error number (errno) so that
// the operator sees the platform's own code. 0 means success.

// Reads the whole file; ENOENT when it does not exist.
[[nodiscard]] int readWholeFile(const QString& path, QByteArray& content);

// Replaces the file by a complete new copy: the bytes go to a temporary file in the same folder,
// are flushed to disk and renamed over the file, so an interruption leaves either the old or the
// new file, never a part. The new file is readable and writable by its owner only (0600).
// Refuses (EACCES) to replace an existing file that this process may not write.
[[nodiscard]] int replaceFileAtomically(const QString& path, const QByteArray& content);

// What closing the settings file to other users found or did.
struct PermissionTightening {
    enum class Outcome {
        AlreadyClosed, // nothing beyond read and write for the owner (or no such file)
        Tightened,     // the group's and others' rights (and execute) were taken away
        NotOwned,      // open to others, but another user's file: left as it was
        Failed,        // open to others, and changing the mode failed (`error` says why)
    };
    Outcome outcome = Outcome::AlreadyClosed;
    unsigned oldMode = 0; // permission bits before
    unsigned newMode = 0; // and after
    int error = 0;
};

// Takes from the regular file at `path`, when this process's user owns it, every permission
// beyond reading and writing by the owner (0644 becomes 0600, 0444 becomes 0400): the settings
// file holds passwords.
PermissionTightening closeToOthers(const QString& path);

} // namespace tqc
