#pragma once

#include "CentralDatabase.h"

#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace tqc {

// The console's database work on a thread of its own, with its own connection, so that a
// central database that is slow, locked or gone never holds up the event loop that answers
// /healthz and /metrics. Jobs run one after another in the order given.
class CentralDatabaseThread : public QObject {
    Q_OBJECT
public:
    explicit CentralDatabaseThread(const Settings& settings, QObject* parent = nullptr);
    ~CentralDatabaseThread() override;

    // Runs `work` on the database thread; `done` then gets its result on this object's thread.
    // Once `receiver` is gone (its client left or was dropped) neither runs:
    // a queue of abandoned reads does not pile up behind a hung database.
    template <typename Result>
    void run(std::function<Result(CentralDatabase&)> work, QObject* receiver,
             std::function<void(const Result&)> done) {
        const QPointer<QObject> guard(receiver);
        const auto wanted = std::make_shared<std::atomic_bool>(true);
        const auto watch = std::make_shared<QMetaObject::Connection>(
            connect(receiver, &QObject::destroyed, this, [wanted] { *wanted = false; }));
        post([this, work = std::move(work), guard, wanted, watch,
              done = std::move(done)](CentralDatabase& db) {
            if (!*wanted)
                return;
            Result result = work(db);
            QMetaObject::invokeMethod(
                this,
                [guard, watch, done, result = std::move(result)] {
                    QObject::disconnect(*watch);
                    if (guard)
                        done(result);
                },
                Qt::QueuedConnection);
        });
    }

private:
    void post(std::function<void(CentralDatabase&)> job);

    QThread m_thread;
    QObject* m_context; // lives on m_thread; owns the connection
};

} // namespace tqc
