/*
 * Sorts a folder's entries that carry the data extension into regular files and everything else,
 * and names the kind of each other entry so the operator can be told of it. isRegularFile applies
 * the same test to a single path.
 */
#include "fileload/DataFolder.h"

#include <QDir>
#include <QFileInfo>

namespace tqc {

namespace {

QString kindOf(const QFileInfo& entry) {
    // The link test comes first because QFileInfo answers isDir for a link's target, so a link to
    // a folder is reported as a link.
    if (entry.isSymLink())
        return QStringLiteral("a symbolic link");
    if (entry.isDir())
        return QStringLiteral("a folder");
    return QStringLiteral("a named pipe, socket or device");
}

} // namespace

bool isRegularFile(const QString& path) {
    const QFileInfo entry(path);
    return !entry.isSymLink() && entry.isFile();
}

DataFolderListing listDataFolder(const QString& folder, const QString& extension) {
    DataFolderListing listing;
    if (extension.isEmpty() || folder.isEmpty())
        return listing;
    const QString suffix = QLatin1Char('.') + extension;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!name.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        if (!entry.isSymLink() && entry.isFile())
            listing.dataFiles << name;
        else
            listing.oddEntries.append({name, kindOf(entry)});
    }
    return listing;
}

} // namespace tqc
