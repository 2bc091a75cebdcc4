/*
 * Guards the folder with a QLockFile created lazily by the first tryAcquire and kept for the
 * object's life; heldByAnother and refusal read that lock's last error to tell a running copy
 * apart from a lock file that cannot be made.
 */
#include "platform/SingleInstanceLock.h"

#include "platform/ProgramIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace tqc {

SingleInstanceLock::SingleInstanceLock(QString lockFolder)
    : m_folder(std::move(lockFolder)) {}

SingleInstanceLock::~SingleInstanceLock() = default;

QString SingleInstanceLock::lockPath() const {
    const QString folder = m_folder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                               : m_folder;
    return QDir(folder).filePath(QStringLiteral("travenor-qc.lock"));
}

bool SingleInstanceLock::tryAcquire() {
    if (!m_lock) {
        // Created once, so repeated calls reuse the same lock and its error state.
        m_lock = std::make_unique<QLockFile>(lockPath());
        // Only a dead owner makes the lock stale, never its age: the relay runs for months.
        m_lock->setStaleLockTime(0);
    }
    // tryLock(0) never waits: a held lock fails at once.
    return m_lock->isLocked() || m_lock->tryLock(0);
}

bool SingleInstanceLock::heldByAnother() const {
    // False before any tryAcquire, since no lock exists yet.
    return m_lock && !m_lock->isLocked() && m_lock->error() == QLockFile::LockFailedError;
}

QString SingleInstanceLock::refusal() const {
    if (heldByAnother())
        return programTitle() + QStringLiteral(" is already running.");
    const QString path = lockPath();
    const QFileInfo folder(QFileInfo(path).path());
    // Checked in order: a missing folder, then one that is a file, then permissions.
    const QString reason = !folder.exists()  ? QStringLiteral("its folder does not exist")
                           : !folder.isDir() ? QStringLiteral("its folder is a file")
                           : m_lock && m_lock->error() == QLockFile::PermissionError
                               ? QStringLiteral("permission denied")
                               : QStringLiteral("an unknown error");
    return QStringLiteral("The lock file %1 cannot be created (%2), so %3 cannot make sure that "
                          "it runs only once here.")
        .arg(QDir::toNativeSeparators(path), reason, programTitle());
}

} // namespace tqc
