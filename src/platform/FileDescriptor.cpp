/*
 * Writes a whole buffer to a descriptor, looping over short writes.
 */
#include "platform/FileDescriptor.h"

#include <cerrno>

namespace tqc {

int writeAll(int fd, const QByteArray& content) {
    const char* data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // E.g. 10 bytes, first write takes 4: the loop retries the remaining 6.
        data += written;
        left -= written;
    }
    return 0;
}

} // namespace tqc
