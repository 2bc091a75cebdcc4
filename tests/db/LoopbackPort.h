#pragma once

// A loopback TCP port for connection failures: Closed refuses at once, Silent accepts the
// connection and never answers (only a login time-out ends the attempt).
class LoopbackPort {
public:
    enum Kind { Closed, Silent };
    explicit LoopbackPort(Kind kind);
    ~LoopbackPort();
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;

    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};
