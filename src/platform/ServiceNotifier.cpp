#include "platform/ServiceNotifier.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <unistd.h>

namespace tqc {

namespace {

// Reads and removes one variable of the environment.
QByteArray takeEnvironment(const char* name) {
    const QByteArray value = qgetenv(name);
    qunsetenv(name);
    return value;
}

// The keep-alive interval asked of this process: WATCHDOG_PID, when given, must name it.
std::chrono::microseconds watchdogIntervalFor(const QByteArray& usec, const QByteArray& pid) {
    bool ok = false;
    if (!pid.isEmpty() && (pid.toLongLong(&ok) != ::getpid() || !ok))
        return std::chrono::microseconds{0};
    const qulonglong interval = usec.toULongLong(&ok);
    return std::chrono::microseconds{ok ? interval : 0};
}

} // namespace

ServiceNotifier::ServiceNotifier(QObject* parent)
    : QObject(parent) {
    const QByteArray socketName = takeEnvironment("NOTIFY_SOCKET");
    const QByteArray usec = takeEnvironment("WATCHDOG_USEC");
    const QByteArray pid = takeEnvironment("WATCHDOG_PID");
    // A path, or a name in the abstract namespace written with a leading '@'.
    const bool named = socketName.startsWith('/') || socketName.startsWith('@');
    if (!named || socketName.size() >= qsizetype(sizeof m_address.sun_path))
        return;

    m_address.sun_family = AF_UNIX;
    std::memcpy(m_address.sun_path, socketName.constData(), socketName.size());
    if (m_address.sun_path[0] == '@')
        m_address.sun_path[0] = '\0';
    m_addressLength = socklen_t(offsetof(sockaddr_un, sun_path) + socketName.size());
    m_socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        return;

    m_watchdogInterval = watchdogIntervalFor(usec, pid);
    if (m_watchdogInterval.count() > 0) {
        const auto halfInterval =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_watchdogInterval / 2);
        m_watchdog.setInterval(std::max(halfInterval, std::chrono::milliseconds{1}));
        connect(&m_watchdog, &QTimer::timeout, this, [this] { send("WATCHDOG=1"); });
        m_watchdog.start();
    }
}

ServiceNotifier::~ServiceNotifier() {
    if (m_socket >= 0)
        ::close(m_socket);
}

void ServiceNotifier::notifyReady() {
    send("READY=1");
}

void ServiceNotifier::notifyStopping() {
    send("STOPPING=1");
}

void ServiceNotifier::notifyStatus(const QString& text) {
    send("STATUS=" + text.simplified().toUtf8());
}

void ServiceNotifier::send(const QByteArray& message) {
    if (m_socket < 0)
        return;
    // Never waits and never disturbs the relay: a message the manager cannot take now (or a
    // manager gone away) is dropped; the next keep-alive follows within half the interval.
    [[maybe_unused]] const ssize_t sent =
        ::sendto(m_socket, message.constData(), size_t(message.size()), MSG_NOSIGNAL | MSG_DONTWAIT,
                 reinterpret_cast<const sockaddr*>(&m_address), m_addressLength);
}

} // namespace tqc
