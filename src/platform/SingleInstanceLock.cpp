#include "platform/SingleInstanceLock.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace tqc {

SingleInstanceLock::SingleInstanceLock(QString lockFolder)
    : m_folder(std::move(lockFolder)) {}

SingleInstanceLock::~SingleInstanceLock() = default;

bool SingleInstanceLock::tryAcquire() {
    if (!m_lock) {
        const QString folder =
            m_folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                               : m_folder;
        m_lock =
            std::make_unique<QLockFile>(QDir(folder).filePath(QStringLiteral("travenor-qc.lock")));
        // Only a dead owner makes the lock stale, never its age: the relay runs for months.
        m_lock->setStaleLockTime(0);
    }
    return m_lock->isLocked() || m_lock->tryLock(0);
}

} // namespace tqc
