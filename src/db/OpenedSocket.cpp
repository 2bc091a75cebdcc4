/*
 * Finds the socket a connection opened by comparing the process's socket descriptors, listed from
 * /proc/self/fd, before and after the connection opened. The single new socket is recorded with
 * its inode, so stillOpen can later tell it apart from a descriptor that was closed and reused.
 */
#include "db/OpenedSocket.h"

#include <QDir>

#include <sys/stat.h>

namespace tqc {

namespace {

bool isSocket(int descriptor, struct stat& info) {
    return ::fstat(descriptor, &info) == 0 && S_ISSOCK(info.st_mode);
}

} // namespace

std::set<int> openSockets() {
    std::set<int> sockets;
    const QStringList entries = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files);
    for (const QString& entry : entries) {
        bool isNumber = false;
        const int descriptor = entry.toInt(&isNumber);
        struct stat info {};
        if (isNumber && isSocket(descriptor, info))
            sockets.insert(descriptor);
    }
    return sockets;
}

SocketIdentity newSocket(const std::set<int>& before, const std::set<int>& after) {
    SocketIdentity found;
    for (const int descriptor : after) {
        if (before.contains(descriptor))
            continue;
        struct stat info {};
        // A second new descriptor, or one that is no longer a socket, makes the answer ambiguous,
        // so nothing is returned.
        if (found.descriptor >= 0 || !isSocket(descriptor, info))
            return {};
        found = {descriptor, static_cast<unsigned long>(info.st_ino)};
    }
    return found;
}

int stillOpen(const SocketIdentity& socket) {
    struct stat info {};
    if (socket.descriptor < 0 || !isSocket(socket.descriptor, info) ||
        static_cast<unsigned long>(info.st_ino) != socket.inode)
        return -1;
    return socket.descriptor;
}

} // namespace tqc
