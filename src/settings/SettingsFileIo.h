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

} // namespace tqc
