#pragma once

namespace tqc {

// Ends a call into a database server that does not answer in time: when the limit passes, the
// connection's socket is shut down, so the blocked driver call returns with a failure. Covers what
// neither the server's own statement time-out nor TCP keep-alives catch: a server process that is
// stopped or stuck while its machine still acknowledges every packet.
class HangWatch {
public:
    // Watches `socket` for `seconds` (0: no limit of its own, only a stop request ends it); a
    // negative socket watches nothing.
    HangWatch(int socket, int seconds);
    ~HangWatch();
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;

    // Whether the limit passed and the socket was shut down.
    bool fired() const;

private:
    int m_id = 0; // 0: nothing watched
};

// The program is asked to stop: every call watched now or later gets StopGraceSeconds to finish,
// and no new server connection is opened, so that a hung server cannot hold the shut-down. Only
// sets a flag, so a signal handler may call it; the watcher notices within a quarter of a second.
void cutWatchedCallsSoon();
// Whether cutWatchedCallsSoon() was called.
bool watchedCallsCut();
inline constexpr int StopGraceSeconds = 2;

} // namespace tqc
