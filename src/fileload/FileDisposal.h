#pragma once

#include <QString>

#include <optional>

namespace tqc {

// Both act on regular files only: a symbolic link or anything else is left as it is.

// Moves the file at `path` into `folder` under its own name, or, when that name is taken, under
// "name_2.ext", "name_3.ext" ...: an existing file is never replaced. Returns the new path, or
// nothing with the reason in `why`.
std::optional<QString> moveIntoFolder(const QString& path, const QString& folder, QString& why);

// Deletes a file, read-only or not; false with the reason in `why`.
bool deleteDataFile(const QString& path, QString& why);

} // namespace tqc
