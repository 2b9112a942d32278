#pragma once
// A private folder "<parent>/<prefix>XXXXXX" that the running updater locks
// (the lock file "<folder>.lock" beside it) for as long as it exists, and
// that goes with it unless it was moved elsewhere. That lock is the
// updater's mark: `removeAbandoned` removes a folder of that name only when
// beside it lies such a lock, a regular file of this user naming the
// process that wrote it, and that process has ended. A folder without the
// mark (a user's own, one whose lock is a link, a FIFO or names no owner, or
// one being made) is left alone.
//
// Locks of the updater are stale when the process that wrote them has
// ended, never because of their age: a download or an unpacking may take
// long (`lockWhileRunning`). A lock file that names no owner (what a crash
// between making and writing it leaves) is stale once it is older than a
// few seconds; a link, folder or special file at a lock's path is never
// read, written through or removed.

#include <memory>

#include <QLockFile>
#include <QString>
#include <QTemporaryDir>

// Why `lockWhileRunning` holds no lock.
enum class LockProblem {
    None,
    HeldByAnother,  // a running process holds it
    FileInTheWay,   // the path holds something that is not a lock and cannot be replaced
    CannotWrite,    // no lock can be made there (a read-only folder, a full disk)
};

// The lock of `lockFile`, taken within `waitMilliseconds` (tried every
// 100 ms); null when it is not taken (`problem` says why).
std::unique_ptr<QLockFile> lockWhileRunning(const QString& lockFile, int waitMilliseconds = 0,
                                            LockProblem* problem = nullptr);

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
