#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tqc {

// True when `path` itself is a regular file: a symbolic link is not, whatever it points at.
bool isRegularFile(const QString& path);

// An entry of a data folder that bears a data file's name but is no regular file.
struct OddEntry {
    QString name;
    QString kind; // "a symbolic link", "a folder", ... as the operator reads it
};

// The entries of a folder whose names end in "." + `extension` (compared in any case, hidden
// names left out), sorted by name: the regular files, which are the data files, and the rest,
// which are never followed, opened, moved or deleted.
struct DataFolderListing {
    QStringList dataFiles;
    QList<OddEntry> oddEntries;
};
DataFolderListing listDataFolder(const QString& folder, const QString& extension);

} // namespace tqc
