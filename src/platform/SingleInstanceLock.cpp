#include "platform/SingleInstanceLock.h"

#include "platform/ProgramIdentity.h"

#include <QDebug>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace tqc {

SingleInstanceLock::SingleInstanceLock(QString lockFolder)
    : m_folder(std::move(lockFolder)) {}

SingleInstanceLock::~SingleInstanceLock() = default;

bool SingleInstanceLock::tryAcquire() {
    const QString folder = m_folder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                               : m_folder;
    const QString path = QDir(folder).filePath(QStringLiteral("travenor-qc.lock"));
    if (!m_lock) {
        m_lock = std::make_unique<QLockFile>(path);
        // Only a dead owner makes the lock stale, never its age: the relay runs for months.
        m_lock->setStaleLockTime(0);
    }
    if (m_lock->isLocked() || m_lock->tryLock(0))
        return true;
    // The caller tells of a copy already running; a lock file that cannot even be made (a
    // folder the user may not write) is told here with its reason.
    if (m_lock->error() != QLockFile::LockFailedError)
        qWarning().noquote() << QStringLiteral("%1: cannot create the lock file %2 (%3)")
                                    .arg(programTitle(), path,
                                         m_lock->error() == QLockFile::PermissionError
                                             ? QStringLiteral("permission denied")
                                             : QStringLiteral("unknown error"));
    return false;
}

} // namespace tqc
