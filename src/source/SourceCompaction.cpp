#include "source/SourceCompaction.h"

#include "db/Database.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tqc {

namespace {

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Flushes a file or folder to the disk, so that a power cut after the rename cannot leave a
// name pointing at data that was never written.
bool syncToDisk(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

QString compactionTempPath(const QString& databasePath) {
    return databasePath + QStringLiteral(".compacting");
}

std::optional<QString> compactSqliteFile(const ConnectionParameters& spec,
                                         const std::function<void()>& afterCopy) {
    const QString path = spec.databaseName;
    const QString temp = compactionTempPath(path);
    // A copy left by an interrupted attempt is stale: it never replaced anything.
    if (QFileInfo::exists(temp) && !QFile::remove(temp))
        return QStringLiteral("The temporary file %1 left by an earlier compaction cannot be "
                              "removed.")
            .arg(temp);

    Database db;
    if (!db.open(spec))
        return db.firstErrorText();
    // Every failure ends the same way: no transaction, no connection, no temporary file.
    const auto abandon = [&db, &temp](const QString& description) -> std::optional<QString> {
        db.exec(QStringLiteral("ROLLBACK")); // refused harmlessly when none is open
        db.close();
        QFile::remove(temp);
        return description;
    };
    const QString dataVersion = QStringLiteral("PRAGMA data_version");
    const std::optional<QVariant> versionBefore = db.queryValue(dataVersion);
    if (!versionBefore || !db.exec(QStringLiteral("VACUUM INTO ?"), {temp}))
        return abandon(db.firstErrorText());
    if (afterCopy)
        afterCopy();
    // Writers are held off from here until the copy has replaced the file: a write that another
    // program committed while the copy was made would otherwise be lost with the old file.
    if (!db.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return abandon(db.firstErrorText());
    const std::optional<QVariant> versionAfter = db.queryValue(dataVersion);
    if (!versionAfter)
        return abandon(db.firstErrorText());
    if (*versionAfter != *versionBefore)
        return abandon(QStringLiteral("The database was changed by another program while it was "
                                      "being compacted; it has been left as it was."));

    QFile::setPermissions(temp, QFile::permissions(path));
    if (!syncToDisk(temp, O_RDONLY))
        return abandon(systemError());
    // rename() replaces the old file in one step: at every moment the path holds a whole
    // database, the old one or the compacted one.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
        return abandon(systemError());
    syncToDisk(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY);
    db.exec(QStringLiteral("ROLLBACK"));
    db.close();
    return std::nullopt;
}

} // namespace tqc
