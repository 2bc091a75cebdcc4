#include "settings/SettingsFileIo.h"

#include "platform/FileDescriptor.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tqc {

int readWholeFile(const QString& path, QByteArray& content) {
    FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    content.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        content.append(buffer, got);
    }
}

int replaceFileAtomically(const QString& path, const QByteArray& content) {
    const QByteArray target = QFile::encodeName(path);
    // The rename below would replace a read-only file; the file's protection must hold.
    if (::access(target.constData(), F_OK) == 0 && ::access(target.constData(), W_OK) != 0)
        return errno;

    QByteArray temp = target + ".XXXXXX";
    FileDescriptor fd(::mkstemp(temp.data()));
    if (fd.get() < 0)
        return errno;
    // Owner only, whatever the umask or the mode of the file it replaces.
    return replaceWithTemporary(fd, temp, target, content, true, [](int descriptor) {
        return ::fchmod(descriptor, S_IRUSR | S_IWUSR) == 0 ? 0 : errno;
    });
}

PermissionTightening closeToOthers(const QString& path) {
    using Outcome = PermissionTightening::Outcome;
    // Non-blocking, so that a FIFO put in the file's place cannot stop the start.
    FileDescriptor fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    const unsigned oldMode = status.st_mode & 07777;
    const unsigned newMode = oldMode & (S_IRUSR | S_IWUSR);
    if (oldMode == newMode)
        return {Outcome::AlreadyClosed, oldMode, oldMode, 0};
    if (status.st_uid != ::geteuid())
        return {Outcome::NotOwned, oldMode, oldMode, 0};
    if (::fchmod(fd.get(), newMode) != 0)
        return {Outcome::Failed, oldMode, oldMode, errno};
    return {Outcome::Tightened, oldMode, newMode, 0};
}

} // namespace tqc
