#include "locked_folder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

namespace {

QString lockFileOf(const QString& folder)
{
    return folder + QStringLiteral(".lock");
}

}  // namespace

std::unique_ptr<QLockFile> lockWhileRunning(const QString& lockFile, int waitMilliseconds, QLockFile::LockError* error)
{
    auto lock = std::make_unique<QLockFile>(lockFile);
    lock->setStaleLockTime(0);
    // Tried every 100 ms: a holder that ends is followed at once.
    const QDeadlineTimer deadline(waitMilliseconds);
    bool held = lock->tryLock(0);
    while (!held && lock->error() == QLockFile::LockFailedError && !deadline.hasExpired()) {
        QThread::msleep(100);
        held = lock->tryLock(0);
    }
    if (error) *error = lock->error();
    return held ? std::move(lock) : nullptr;
}

LockedFolder::LockedFolder(const QString& parent, const QString& prefix)
    : folder_(QDir(parent).filePath(prefix + QStringLiteral("XXXXXX")))
{
    if (folder_.isValid()) lock_ = lockWhileRunning(lockFileOf(folder_.path()));
}

void LockedFolder::removeAbandoned(const QString& parent, const QString& prefix)
{
    const QDir folders(parent);
    const QStringList names = folders.entryList({prefix + QStringLiteral("??????")},
                                                QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString folder = folders.filePath(name);
        // Held by us until the folder is gone; the lock file goes with it.
        if (std::unique_ptr<QLockFile> lock = lockWhileRunning(lockFileOf(folder))) QDir(folder).removeRecursively();
    }
}
