/*
 * Runs the jobs posted by CentralDatabaseThread on a QThread of its own, against a CentralDatabase
 * created lazily on that thread. The context object is moved to the thread at construction and
 * deleted when the thread finishes. post queues each job to the context, so jobs run in posting
 * order. The destructor stops the thread and waits for the current job to end.
 */
#include "CentralDatabaseThread.h"

namespace tqc {

namespace {

// Holds the connection on the thread that uses it: Qt's SQL connections belong to the thread
// that opened them.
class DatabaseContext : public QObject {
public:
    explicit DatabaseContext(const Settings& settings)
        : m_settings(settings) {}

    CentralDatabase& central() {
        // Created by the first job, so on the database thread, which then owns the SQL connection.
        if (!m_central)
            m_central = std::make_unique<CentralDatabase>(m_settings);
        return *m_central;
    }

private:
    Settings m_settings;
    std::unique_ptr<CentralDatabase> m_central;
};

} // namespace

CentralDatabaseThread::CentralDatabaseThread(const Settings& settings, QObject* parent)
    : QObject(parent)
    , m_context(new DatabaseContext(settings)) {
    m_thread.setObjectName(QStringLiteral("central database"));
    m_context->moveToThread(&m_thread);
    // When the thread finishes, the context is deleted along with its connection.
    connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

CentralDatabaseThread::~CentralDatabaseThread() {
    m_thread.quit();
    m_thread.wait();
}

void CentralDatabaseThread::post(std::function<void(CentralDatabase&)> job) {
    // m_context is always the DatabaseContext made in the constructor.
    auto* context = static_cast<DatabaseContext*>(m_context);
    // Queued to m_context, so the job runs on the database thread's event loop after any jobs
    // queued before it.
    QMetaObject::invokeMethod(
        m_context, [context, job = std::move(job)] { job(context->central()); },
        Qt::QueuedConnection);
}

} // namespace tqc
