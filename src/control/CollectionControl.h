#pragma once

#include "control/TimerIntervals.h"
#include "log/RepeatedFailure.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace tqc {

struct AppSteps;
struct Settings;
class Clock;
class EventBox;

// What the collection needs of the database connections.
struct ConnectionChecks {
    std::function<void()> CheckConnections; // checks both sides, reopens, may ask for reconnects
    std::function<bool()> connectionsOk;    // both sides passed the last check
};

// The "Data Collection Control": collection on and off, the one-second countdown from PollRate,
// the polling cycle at zero, and the timers that keep the connection state and the status row
// current whether the collection runs or not.
class CollectionControl : public QObject {
    Q_OBJECT
public:
    CollectionControl(const Settings& settings, EventBox& events, AppSteps& steps,
                      ConnectionChecks connections, const TimerIntervals& intervals,
                      const Clock& clock, QObject* parent = nullptr);

    bool collectionOn() const { return m_collectionOn; }
    int pollCountdown() const { return m_pollCountdown; }
    bool cycleRunning() const { return m_cycleRunning; }
    // A close request came in during the cycle: the scan ends after the sample in hand, and the
    // close follows the cycle's end. Cleared when the next cycle starts.
    void requestCycleStop() { m_cycleStopRequested = m_cycleRunning; }
    bool cycleStopRequested() const { return m_cycleStopRequested; }
    // The status panel's caption: "Running" or "Stopped".
    QString statusCaption() const;

    // Switching on or off, by the button or by the automatic start.
    void setCollectionOn(bool on);
    // One polling cycle: data-file loading when enabled, then the scan. Ignored while a cycle
    // already runs.
    void runProcesses();

    // tmrState and tmrUpdateStatus run from the delayed start-up on.
    void startStatusTimers();
    // tmrState rests while the scan processes a sample and from the entry into setup mode
    // until the end of the next scan.
    void setStateChecksEnabled(bool enabled);
    // tmrRecheckConn: started when a connection check finds a side down; the Options entry
    // stops it. Its ticks rest while a cycle runs. While a side stays down, the checks of every
    // timer back off: 1, 2, 4, ... seconds apart, up to PollRate.
    void startReconnect();
    void stopReconnect();
    void stopAllTimers();

    // What each timer does on its tick; public so that tests drive the cycle tick by tick.
    void pollTick();
    void stateTick();
    void recheckTick();
    void updateStatusTick();

    const QTimer& tmrPoll() const { return m_tmrPoll; }
    const QTimer& tmrState() const { return m_tmrState; }
    const QTimer& tmrUpdateStatus() const { return m_tmrUpdateStatus; }
    const QTimer& tmrRecheckConn() const { return m_tmrRecheckConn; }

signals:
    void collectionChanged(bool on);
    // "Next Scan".
    void countdownChanged(int seconds);
    // "Last Scan", already formatted.
    void lastScanChanged(const QString& text);
    // cycleRunning() has just turned false: the connection check at zero, and the cycle after
    // it, are over.
    void cycleEnded();

private:
    // Runs work with cycleRunning() set, then tells cycleEnded.
    void runAsCycle(const std::function<void()>& work);
    // Checks the connections unless the back-off says to wait; whether both sides are up.
    bool checkConnectionsBackingOff();
    void runPollingCycle();
    QString timeOfDay() const;
    void setCountdown(int seconds);

    const Settings& m_settings;
    EventBox& m_events;
    AppSteps& m_steps;
    ConnectionChecks m_connections;
    const Clock& m_clock;
    bool m_collectionOn = false;
    int m_pollCountdown = 0;
    bool m_cycleRunning = false;
    RepeatedFailure m_connectionsDown;
    bool m_cycleStopRequested = false;
    QTimer m_tmrPoll;
    QTimer m_tmrState;
    QTimer m_tmrUpdateStatus;
    QTimer m_tmrRecheckConn;
};

} // namespace tqc
