#include "platform/StateFile.h"

#include "platform/FileDescriptor.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace tqc {

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString kindOf(mode_t mode) {
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("no regular file");
}

// Moves what is at `path` out of the way and says so in one line.
StateFileRead setAside(const QString& path, const QString& what) {
    const QString aside = path + QStringLiteral(".refused");
    const QString line =
        ::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0
            ? QStringLiteral("The state file \"%1\" %2: set aside as \"%3\"; the relay goes on "
                             "without what it held")
                  .arg(path, what, aside)
            : QStringLiteral("The state file \"%1\" %2, and could not be set aside (%3): the "
                             "relay goes on without what it held")
                  .arg(path, what, systemReason(errno));
    return {StateFileRead::Outcome::Refused, {}, line};
}

// A regular file that the system would not hand over this time (no descriptor left, a disk
// error): left where it is, as the next start may read it.
StateFileRead unreadable(const QString& path, const QString& what, int error) {
    return {StateFileRead::Outcome::Refused,
            {},
            QStringLiteral("The state file \"%1\" %2 (%3): the relay goes on without what it held")
                .arg(path, what, systemReason(error))};
}

QString tooLarge(qint64 maxBytes) {
    return QStringLiteral("is larger than %1 bytes").arg(maxBytes);
}

} // namespace

StateFileRead readStateFile(const QString& path, qint64 maxBytes) {
    // Non-blocking, so that opening a FIFO does not wait for a writer; not through a link.
    FileDescriptor fd(::open(QFile::encodeName(path).constData(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        const int error = errno;
        if (error == ENOENT)
            return {};
        if (error == ELOOP)
            return setAside(path, QStringLiteral("is a link"));
        return unreadable(path, QStringLiteral("cannot be opened"), error);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return unreadable(path, QStringLiteral("cannot be examined"), errno);
    if (!S_ISREG(status.st_mode))
        return setAside(path, QStringLiteral("is ") + kindOf(status.st_mode));
    if (status.st_size > maxBytes)
        return setAside(path, tooLarge(maxBytes));
    // Read on beyond the size seen, up to one byte past the bound: a file growing meanwhile is
    // caught all the same.
    QByteArray content;
    char buffer[65536];
    while (content.size() <= maxBytes) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return unreadable(path, QStringLiteral("cannot be read"), errno);
        if (got == 0)
            break;
        content.append(buffer, qsizetype(got));
    }
    if (content.size() > maxBytes)
        return setAside(path, tooLarge(maxBytes));
    return {StateFileRead::Outcome::Read, content, {}};
}

QString replaceStateFile(const QString& path, const QByteArray& content, bool sync) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".new";
    // Unlinking never follows a link; whatever is planted anew meanwhile makes the exclusive
    // creation fail rather than be written through.
    ::unlink(temp.constData());
    FileDescriptor fd(::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             S_IRUSR | S_IWUSR));
    if (fd.get() < 0)
        return systemReason(errno);
    const int error = replaceWithTemporary(fd, temp, target, content, sync, [](int) { return 0; });
    return error == 0 ? QString() : systemReason(error);
}

QString appendToStateFile(const QString& path, const QByteArray& text) {
    // A FIFO without a reader fails at once (ENXIO); one with a reader is refused below.
    FileDescriptor fd(::open(QFile::encodeName(path).constData(),
                             O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                             S_IRUSR | S_IWUSR));
    if (fd.get() < 0)
        return errno == ELOOP ? QStringLiteral("it is a link") : systemReason(errno);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return systemReason(errno);
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("it is ") + kindOf(status.st_mode);
    int error = writeAll(fd.get(), text);
    if (error == 0 && ::fsync(fd.get()) != 0)
        error = errno;
    if (fd.close() != 0 && error == 0)
        error = errno;
    return error == 0 ? QString() : systemReason(error);
}

} // namespace tqc
