#pragma once
// A private folder "<parent>/<prefix>XXXXXX" that the running updater locks
// (the lock file "<folder>.lock" beside it) for as long as it exists, and
// that goes with it unless it was moved elsewhere. A folder of that name
// whose lock no running updater holds was left by an updater that was
// killed; `removeAbandoned` removes such folders and their locks.
//
// Locks of the updater are stale only when the process that wrote them has
// ended, never because of their age: a download or an unpacking may take
// long (`lockWhileRunning`).

#include <memory>

#include <QLockFile>
#include <QString>
#include <QTemporaryDir>

// The lock of `lockFile`, taken within `waitMilliseconds` (tried every
// 100 ms); null when another running process holds it or it cannot be made
// (`error` says which).
std::unique_ptr<QLockFile> lockWhileRunning(const QString& lockFile, int waitMilliseconds = 0,
                                            QLockFile::LockError* error = nullptr);

class LockedFolder {
public:
    LockedFolder(const QString& parent, const QString& prefix);

    bool isValid() const { return lock_ != nullptr; }
    QString path() const { return folder_.path(); }
    QString filePath(const QString& name) const { return folder_.filePath(name); }
    // The folder was moved away: it is no longer removed with this object.
    void keep() { folder_.setAutoRemove(false); }

    static void removeAbandoned(const QString& parent, const QString& prefix);

private:
    QTemporaryDir folder_;
    std::unique_ptr<QLockFile> lock_;  // declared last: unlocked before the folder goes
};
