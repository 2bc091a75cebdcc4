#pragma once

namespace tqc {

// Ends a call into a database server that does not answer in time: when the limit passes, the
// connection's socket is shut down, so the blocked driver call returns with a failure. Covers what
// neither the server's own statement time-out nor TCP keep-alives catch: a server process that is
// stopped or stuck while its machine still acknowledges every packet.
class HangWatch {
public:
    // Watches `socket` for `seconds`; a negative socket or a limit of 0 watches nothing.
    HangWatch(int socket, int seconds);
    ~HangWatch();
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;

    // Whether the limit passed and the socket was shut down.
    bool fired() const;

private:
    int m_id = 0; // 0: nothing watched
};

} // namespace tqc
