#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

#include <sys/socket.h>
#include <sys/un.h>

namespace tqc {

// Tells the service manager that started the relay how it is doing, by the manager's notify
// protocol: one datagram per message to the unix socket named in NOTIFY_SOCKET ("READY=1",
// "STOPPING=1", "STATUS=<one line>", "WATCHDOG=1"). Started any other way (no NOTIFY_SOCKET) it
// does nothing. The variables are taken out of the environment, so programs the relay starts do
// not speak for it.
//
// When the manager asks for keep-alives (WATCHDOG_USEC, for this process), a timer sends them at
// half that interval. The timer runs on the event loop that also runs the polling cycle, so a
// cycle stuck on a hung server connection stops the keep-alives and the manager restarts the
// relay; a cycle that makes progress lets the loop turn between samples.
class ServiceNotifier : public QObject {
    Q_OBJECT
public:
    explicit ServiceNotifier(QObject* parent = nullptr);
    ~ServiceNotifier() override;
    ServiceNotifier(const ServiceNotifier&) = delete;
    ServiceNotifier& operator=(const ServiceNotifier&) = delete;

    // A service manager listens.
    bool isActive() const { return m_socket >= 0; }
    // The interval the manager expects keep-alives within; zero when it expects none.
    std::chrono::microseconds watchdogInterval() const { return m_watchdogInterval; }

    void notifyReady();
    void notifyStopping();
    // A status is one line: line breaks and runs of blanks become one blank.
    void notifyStatus(const QString& text);

private:
    void send(const QByteArray& message);

    int m_socket = -1;
    sockaddr_un m_address{};
    socklen_t m_addressLength = 0;
    std::chrono::microseconds m_watchdogInterval{0};
    QTimer m_watchdog;
};

} // namespace tqc
