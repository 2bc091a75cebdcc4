#pragma once

#include <QByteArray>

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

} // namespace tqc
