#include "control/CollectionControl.h"

#include "control/AppSteps.h"
#include "log/EventBox.h"
#include "platform/Clock.h"
#include "settings/Settings.h"

#include <QDateTime>
#include <QLocale>

namespace tqc {

namespace {

void setUpTimer(QTimer& timer, const char* name, int intervalMs) {
    timer.setObjectName(QString::fromLatin1(name));
    timer.setInterval(intervalMs);
}

// Sets a flag for the life of a scope.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag)
        : m_flag(flag) {
        m_flag = true;
    }
    ~FlagGuard() { m_flag = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& m_flag;
};

} // namespace

CollectionControl::CollectionControl(const Settings& settings, EventBox& events, AppSteps& steps,
                                     ConnectionChecks connections, const TimerIntervals& intervals,
                                     const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_events(events)
    , m_steps(steps)
    , m_connections(std::move(connections))
    , m_clock(clock)
    , m_connectionsDown(clock) {
    Q_ASSERT(m_connections.CheckConnections && m_connections.connectionsOk);
    setUpTimer(m_tmrPoll, "tmrPoll", intervals.poll);
    setUpTimer(m_tmrState, "tmrState", intervals.state);
    setUpTimer(m_tmrUpdateStatus, "tmrUpdateStatus", intervals.updateStatus);
    setUpTimer(m_tmrRecheckConn, "tmrRecheckConn", intervals.recheckConn);
    connect(&m_tmrPoll, &QTimer::timeout, this, &CollectionControl::pollTick);
    connect(&m_tmrState, &QTimer::timeout, this, &CollectionControl::stateTick);
    connect(&m_tmrRecheckConn, &QTimer::timeout, this, &CollectionControl::recheckTick);
    connect(&m_tmrUpdateStatus, &QTimer::timeout, this, &CollectionControl::updateStatusTick);
}

QString CollectionControl::statusCaption() const {
    return m_collectionOn ? QStringLiteral("Running") : QStringLiteral("Stopped");
}

void CollectionControl::setCollectionOn(bool on) {
    if (on == m_collectionOn)
        return;
    m_events.setEventLines(
        {on ? QStringLiteral("Data collection started") : QStringLiteral("Data collection stopped"),
         timeOfDay()});
    m_collectionOn = on;
    emit collectionChanged(on);
    setCountdown(on ? m_settings.collection.PollRate : 0);
    if (on)
        m_tmrPoll.start();
    else
        m_tmrPoll.stop();
}

QString CollectionControl::timeOfDay() const {
    return m_clock.timeOfDay().toString(QStringLiteral("HH:mm:ss"));
}

void CollectionControl::setCountdown(int seconds) {
    m_pollCountdown = seconds;
    emit countdownChanged(seconds);
}

void CollectionControl::pollTick() {
    // A tick delivered while a cycle runs (the scan lets pending events through) is dropped:
    // the countdown is still at zero and would start a second cycle on the same samples.
    if (m_cycleRunning)
        return;
    if (m_pollCountdown >= 1) {
        setCountdown(m_pollCountdown - 1);
        return;
    }
    // At zero the countdown stays put until the connections are up; then the cycle runs.
    runAsCycle([this] {
        if (checkConnectionsBackingOff())
            runPollingCycle();
    });
}

void CollectionControl::runProcesses() {
    if (!m_cycleRunning)
        runAsCycle([this] { runPollingCycle(); });
}

void CollectionControl::runAsCycle(const std::function<void()>& work) {
    {
        FlagGuard busy(m_cycleRunning);
        m_cycleStopRequested = false;
        work();
    }
    emit cycleEnded();
}

bool CollectionControl::checkConnectionsBackingOff() {
    if (!m_connectionsDown.attemptDue(m_settings.collection.PollRate))
        return false;
    m_connections.CheckConnections();
    if (m_connections.connectionsOk()) {
        m_connectionsDown.succeeded();
        return true;
    }
    m_connectionsDown.failed();
    return false;
}

void CollectionControl::runPollingCycle() {
    if (m_settings.fileLoading.Enabled)
        m_steps.LoadDataFiles();
    m_steps.ScanSource();
    // Every scan ends with the connection-state checks running again.
    m_tmrState.start();
    // A collection switched off during the cycle keeps its "0".
    if (m_collectionOn)
        setCountdown(m_settings.collection.PollRate);
    emit lastScanChanged(
        QLocale::c().toString(m_clock.now(), QStringLiteral("MMM dd, yyyy HH:mm:ss")));
}

void CollectionControl::startStatusTimers() {
    m_tmrState.start();
    m_tmrUpdateStatus.start();
}

void CollectionControl::setStateChecksEnabled(bool enabled) {
    if (enabled)
        m_tmrState.start();
    else
        m_tmrState.stop();
}

void CollectionControl::startReconnect() {
    if (!m_tmrRecheckConn.isActive())
        m_tmrRecheckConn.start();
}

void CollectionControl::stopReconnect() {
    m_tmrRecheckConn.stop();
}

void CollectionControl::stopAllTimers() {
    for (QTimer* timer : {&m_tmrPoll, &m_tmrState, &m_tmrUpdateStatus, &m_tmrRecheckConn})
        timer->stop();
}

void CollectionControl::stateTick() {
    checkConnectionsBackingOff();
}

void CollectionControl::recheckTick() {
    // A tick delivered while a cycle runs must not reopen a connection under a batch being
    // handled; the timer keeps running and tries again on its next tick.
    if (m_cycleRunning)
        return;
    if (checkConnectionsBackingOff())
        m_tmrRecheckConn.stop();
}

void CollectionControl::updateStatusTick() {
    if (m_connections.connectionsOk())
        m_steps.LogAppStatus(StatusWrite::Periodic, statusCaption());
}

} // namespace tqc
