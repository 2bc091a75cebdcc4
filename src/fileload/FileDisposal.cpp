#include "fileload/FileDisposal.h"

#include "fileload/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tqc {

namespace {

constexpr int MaxNameAttempts = 10000;
const QString NotARegularFile = QStringLiteral("It is not a regular file");

// The n-th name tried for `fileName`: itself, then the number before the extension.
QString candidateName(const QString& fileName, int n) {
    if (n == 1)
        return fileName;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QStringLiteral("_%1").arg(n);
    if (dot <= 0)
        return fileName + suffix;
    return fileName.left(dot) + suffix + fileName.mid(dot);
}

} // namespace

std::optional<QString> moveIntoFolder(const QString& path, const QString& folder, QString& why) {
    if (!isRegularFile(path)) {
        why = NotARegularFile;
        return std::nullopt;
    }
    const QDir target(folder);
    if (!target.exists()) {
        why = QStringLiteral("The folder %1 does not exist").arg(folder);
        return std::nullopt;
    }
    const QString fileName = QFileInfo(path).fileName();
    for (int n = 1; n <= MaxNameAttempts; ++n) {
        const QString destination = target.filePath(candidateName(fileName, n));
        if (QFileInfo::exists(destination))
            continue;
        QFile file(path);
        if (file.rename(destination))
            return destination;
        if (!QFileInfo::exists(destination)) { // not taken meanwhile: the move itself failed
            why = file.errorString();
            return std::nullopt;
        }
    }
    why = QStringLiteral("No free name for %1 in %2").arg(fileName, folder);
    return std::nullopt;
}

bool deleteDataFile(const QString& path, QString& why) {
    if (!isRegularFile(path)) {
        why = NotARegularFile;
        return false;
    }
    // Removing a name needs no right on the file itself, so a read-only file goes as well.
    QFile file(path);
    if (file.remove())
        return true;
    why = file.errorString();
    return false;
}

} // namespace tqc
