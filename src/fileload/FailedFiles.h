#pragma once

#include "fileload/FileStability.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tqc {

// A data file kept in the failed folder has a note beside it, "<name>.reason.txt", that says when
// and why it failed and how the file looked then; the note outlives a restart.
QString failureNotePath(const QString& keptPath);
bool writeFailureNote(const QString& keptPath, const QDateTime& when, const QString& reason,
                      const FileLook& look);
// How the file looked when it was kept, as its note says; nothing without a readable note.
std::optional<FileLook> lookWhenKept(const QString& keptPath);

// Finds kept files that changed after they were kept: their writer was not done, so they are to
// be offered again.
class FailedFolderWatch {
public:
    void kept(const QString& path, const FileLook& look);
    // The data files of `folder` that no longer look as they did when they were kept. A file
    // with no note to tell is taken as it looks when first seen here.
    QStringList changedFiles(const QString& folder, const QString& extension);
    void forget(const QString& path);

private:
    QHash<QString, FileLook> m_kept;
};

} // namespace tqc
