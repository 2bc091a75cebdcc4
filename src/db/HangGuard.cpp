#include "db/HangGuard.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <sys/socket.h>

namespace tqc {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set inside a signal handler");

// How often the watcher looks for a stop request while calls are watched: a signal handler may
// set the flag but cannot wake a condition variable.
constexpr auto StopPoll = std::chrono::milliseconds(250);
constexpr auto StopGrace = std::chrono::seconds(StopGraceSeconds);

// One thread for the whole program, started at the first watch, sleeping until the nearest limit.
class Watcher {
public:
    ~Watcher() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    // A limit of 0 sets no deadline of its own.
    int add(int socket, std::chrono::seconds limit) {
        const std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        const int id = ++m_lastId;
        const SteadyTime now = std::chrono::steady_clock::now();
        const SteadyTime deadline = limit.count() > 0 ? now + limit : SteadyTime::max();
        m_watches.emplace(id, Watch{socket, deadline, false, now});
        // Waking the watcher costs a switch of threads on every call into the server: it is woken
        // only when the new watch needs it before the time it already means to wake.
        if (std::min(deadline, now + StopPoll) < m_wakeAt)
            m_changed.notify_all();
        return id;
    }

    // Ends the watch; true when it had fired.
    bool remove(int id) {
        const std::lock_guard lock(m_mutex);
        const auto found = m_watches.find(id);
        const bool fired = found != m_watches.end() && found->second.fired;
        m_watches.erase(id);
        return fired;
    }

    bool fired(int id) {
        const std::lock_guard lock(m_mutex);
        const auto found = m_watches.find(id);
        return found != m_watches.end() && found->second.fired;
    }

private:
    struct Watch {
        int socket;
        SteadyTime deadline;
        bool fired;
        SteadyTime added;
    };

    void run() {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            SteadyTime nearest = SteadyTime::max();
            const SteadyTime now = std::chrono::steady_clock::now();
            if (stopRequested.load() && m_stopSeen == SteadyTime::max())
                m_stopSeen = now;
            for (auto& [id, watch] : m_watches) {
                if (m_stopSeen != SteadyTime::max())
                    watch.deadline =
                        std::min(watch.deadline, std::max(m_stopSeen, watch.added) + StopGrace);
                if (watch.fired)
                    continue;
                if (watch.deadline <= now) {
                    ::shutdown(watch.socket, SHUT_RDWR);
                    watch.fired = true;
                } else if (watch.deadline < nearest) {
                    nearest = watch.deadline;
                }
            }
            if (m_stopSeen == SteadyTime::max() && !m_watches.empty())
                nearest = std::min(nearest, now + StopPoll);
            m_wakeAt = nearest;
            if (nearest == SteadyTime::max())
                m_changed.wait(lock);
            else
                m_changed.wait_until(lock, nearest);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int, Watch> m_watches;
    int m_lastId = 0;
    bool m_stopping = false;
    SteadyTime m_stopSeen = SteadyTime::max(); // when the watcher first saw the stop request
    SteadyTime m_wakeAt = SteadyTime::min();   // when the watcher means to wake unless woken
    std::thread m_thread;
};

Watcher& watcher() {
    static Watcher instance;
    return instance;
}

} // namespace

HangWatch::HangWatch(int socket, int seconds) {
    if (socket >= 0)
        m_id = watcher().add(socket, std::chrono::seconds(std::max(0, seconds)));
}

HangWatch::~HangWatch() {
    if (m_id)
        watcher().remove(m_id);
}

bool HangWatch::fired() const {
    return m_id && watcher().fired(m_id);
}

void cutWatchedCallsSoon() {
    stopRequested.store(true);
}

bool watchedCallsCut() {
    return stopRequested.load();
}

} // namespace tqc
