#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace tqc {

// Keeps a second copy of the program from running on the same folder: a lock file named after
// the program, held for the life of the process. A lock left behind by a crashed copy is taken
// over, since its process no longer runs.
class SingleInstanceLock {
public:
    // The program passes its program folder; an empty folder means the user's private runtime
    // folder.
    explicit SingleInstanceLock(QString lockFolder = {});
    ~SingleInstanceLock();

    // True when this process now holds the lock (or already held it).
    bool tryAcquire();
    // Why the last tryAcquire failed, as the operator reads it: another copy holds the lock, or
    // the lock file cannot be made (with the reason), so that a single copy cannot be ensured.
    QString refusal() const;
    // True when the last tryAcquire failed because another copy holds the lock.
    bool heldByAnother() const;

private:
    QString lockPath() const;

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace tqc
