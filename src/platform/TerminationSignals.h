#pragma once

#include <QObject>

#include <signal.h>

class QSocketNotifier;

namespace tqc {

// Turns SIGINT and SIGTERM into an ordinary event of the event loop, so that a terminated relay
// still shuts down in order. The handler only writes one byte into a socket pair, which is
// async-signal-safe; a notifier on the other end emits received() from the loop. One instance
// per process: the handlers that were in place come back when it is destroyed.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // `inHandler` runs inside the signal handler itself, for what cannot wait until the event
    // loop is free again (a call blocked on a hung server); it must be async-signal-safe.
    explicit TerminationSignals(void (*inHandler)() = nullptr, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the socket pair could not be made: the signals keep their former handling.
    bool isActive() const { return m_notifier != nullptr; }

signals:
    // One or more of the signals arrived since the last time.
    void received();

private:
    void readArrivedSignals();

    int m_sockets[2] = {-1, -1}; // [0] read by the loop, [1] written by the handler
    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_formerInt {};
    struct sigaction m_formerTerm {};
};

} // namespace tqc
