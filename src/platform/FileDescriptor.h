#pragma once

#include <QByteArray>

#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace tqc {

// A POSIX file descriptor closed on every path out of a function.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now so that a failing close (a late write error) can be reported.
    int close() {
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }

private:
    int m_fd;
};

// Writes all of `content`, going on after a signal; 0, or the system error number.
int writeAll(int fd, const QByteArray& content);

// Puts a new file in place of `target` in one step: writes `content` to the open temporary `fd`
// named `temp`, forces it to the disk when `sync`, closes it and renames it over `target`, which
// replaces whatever entry is there rather than writing through it. The temporary is removed on
// failure. 0, or the system error number. `prepare` runs on the descriptor first (0 or errno).
template <typename Prepare>
int replaceWithTemporary(FileDescriptor& fd, const QByteArray& temp, const QByteArray& target,
                         const QByteArray& content, bool sync, Prepare prepare) {
    int error = prepare(fd.get());
    if (error == 0)
        error = writeAll(fd.get(), content);
    if (error == 0 && sync && ::fsync(fd.get()) != 0)
        error = errno;
    if (fd.close() != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temp.constData());
    return error;
}

} // namespace tqc
