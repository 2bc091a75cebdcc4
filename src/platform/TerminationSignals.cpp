/*
 * Routes SIGINT and SIGTERM into the event loop through a socket pair. The process-wide handler
 * runs the optional hook and writes the signal number as one byte into the write end. A notifier
 * on the read end drains those bytes and emits received(). The constructor publishes the write end
 * and the hook through atomics that the handler reads. The destructor puts the former handlers
 * back before withdrawing both.
 */
#include "platform/TerminationSignals.h"

#include "platform/ProgramIdentity.h"

#include <QDebug>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace tqc {

namespace {

// The handler's end of the socket pair; -1 while no instance listens.
std::atomic<int> signalSocket{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read inside a signal handler");
std::atomic<void (*)()> handlerHook{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free, "read inside a signal handler");

void onTerminationSignal(int signalNumber) {
    // The write below may change errno, which the interrupted code could still be reading, so
    // errno is restored before returning.
    const int savedErrno = errno;
    if (void (*hook)() = handlerHook.load())
        hook();
    const int socket = signalSocket.load();
    if (socket >= 0) {
        // The socket does not block: when it is full, a wake-up is pending already.
        const char byte = static_cast<char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(socket, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(void (*inHandler)(), QObject* parent)
    : QObject(parent) {
    // Only one instance may hold the handler's socket at a time.
    Q_ASSERT(signalSocket.load() < 0);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, m_sockets) != 0) {
        qWarning().noquote() << programTitle()
                             << QStringLiteral(": SIGINT and SIGTERM will end the program without "
                                               "its shut-down:")
                             << qt_error_string(errno);
        return;
    }
    m_notifier = new QSocketNotifier(m_sockets[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readArrivedSignals);
    // Socket and hook are published before the handlers are installed, so a signal arriving at
    // once already finds them.
    signalSocket.store(m_sockets[1]);
    handlerHook.store(inHandler);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &m_formerInt);
    ::sigaction(SIGTERM, &action, &m_formerTerm);
}

TerminationSignals::~TerminationSignals() {
    if (!m_notifier)
        return;
    ::sigaction(SIGINT, &m_formerInt, nullptr);
    ::sigaction(SIGTERM, &m_formerTerm, nullptr);
    signalSocket.store(-1);
    handlerHook.store(nullptr);
    delete m_notifier;
    ::close(m_sockets[0]);
    ::close(m_sockets[1]);
}

void TerminationSignals::readArrivedSignals() {
    char bytes[64];
    bool arrived = false;
    // Drains everything pending in one go, so several signals give one received(). The
    // non-blocking read fails once the socket is empty.
    while (::read(m_sockets[0], bytes, sizeof bytes) > 0)
        arrived = true;
    if (arrived)
        emit received();
}

} // namespace tqc
