#pragma once

#include "CentralDatabase.h"

#include <QObject>
#include <QPointer>
#include <QThread>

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

    // Runs `work` on the database thread; `done` then gets its result on this object's thread,
    // unless `receiver` is gone by then (its client left).
    template <typename Result>
    void run(std::function<Result(CentralDatabase&)> work, QObject* receiver,
             std::function<void(const Result&)> done) {
        const QPointer<QObject> guard(receiver);
        post([this, work = std::move(work), guard, done = std::move(done)](CentralDatabase& db) {
            Result result = work(db);
            QMetaObject::invokeMethod(
                this,
                [guard, done, result = std::move(result)] {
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
