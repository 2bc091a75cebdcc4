#pragma once

#include <set>

namespace tqc {

// The socket a driver opened behind the program's back. ODBC hands out no socket, yet a call
// blocked on a silent server returns only when its socket is shut down; the one socket that
// appeared while the connection was being opened is that connection's own.
struct SocketIdentity {
    int descriptor = -1;
    unsigned long inode = 0; // tells a reused descriptor from the one found
};

// The sockets the process holds now.
std::set<int> openSockets();

// The one socket among `after` that is not in `before`; none when there are several or none.
SocketIdentity newSocket(const std::set<int>& before, const std::set<int>& after);

// The descriptor when it still is the socket found, otherwise -1.
int stillOpen(const SocketIdentity& socket);

} // namespace tqc
