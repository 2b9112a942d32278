#include "locked_folder.h"

#include <cstdlib>

#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include "lock_owner.h"

namespace {

// QLockFile writes the owner right after making the file: a lock that
// names none for this long was left by a process that ended in between.
constexpr qint64 ownerlessGraceMilliseconds = 3000;

QString lockFileOf(const QString& folder)
{
    return folder + QStringLiteral(".lock");
}

// A time in the future (a clock set back) counts as long past.
bool isOwnerlessPastGrace(const LockOwner& owner)
{
    return owner.kind == LockOwner::Unknown && std::abs(owner.ageMilliseconds) >= ownerlessGraceMilliseconds;
}

// Removes a lock that names no owner and has passed its grace time; QLockFile
// removes it only when no process holds it. False when it stays.
bool removeOwnerless(QLockFile& lock, const QString& lockFile)
{
    return lock.removeStaleLockFile() || !isOwnerlessPastGrace(lockOwnerOf(lockFile));
}

std::unique_ptr<QLockFile> refused(LockProblem reason, LockProblem* problem)
{
    if (problem) *problem = reason;
    return nullptr;
}

}  // namespace

std::unique_ptr<QLockFile> lockWhileRunning(const QString& lockFile, int waitMilliseconds, LockProblem* problem)
{
    auto lock = std::make_unique<QLockFile>(lockFile);
    lock->setStaleLockTime(0);
    // Tried every 100 ms: a holder that ends is followed at once. A lock
    // that names no owner yet is waited for until its grace time has passed.
    const QDeadlineTimer deadline(waitMilliseconds);
    for (;;) {
        const LockOwner found = lockOwnerOf(lockFile);
        if (found.kind == LockOwner::NotRegular) return refused(LockProblem::FileInTheWay, problem);
        if (isOwnerlessPastGrace(found) && !removeOwnerless(*lock, lockFile))
            return refused(LockProblem::FileInTheWay, problem);
        if (lock->tryLock(0)) break;
        if (lock->error() != QLockFile::LockFailedError) return refused(LockProblem::CannotWrite, problem);
        if (deadline.hasExpired() && found.kind != LockOwner::Unknown)
            return refused(LockProblem::HeldByAnother, problem);
        QThread::msleep(100);
    }
    if (problem) *problem = LockProblem::None;
    return lock;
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
        const QString lockFile = lockFileOf(folder);
        const LockOwner owner = lockOwnerOf(lockFile);
        if (owner.kind == LockOwner::Absent) continue;  // not the updater's: a user's own, or one being made
        if (owner.kind != LockOwner::Known || !owner.ownedByThisUser) {
            qInfo().noquote() << QStringLiteral("Left alone: %1, whose lock %2 is not one of this updater")
                                     .arg(folder, lockFile);
            continue;
        }
        // Held by us until the folder is gone; the lock file goes with it.
        if (std::unique_ptr<QLockFile> lock = lockWhileRunning(lockFile)) QDir(folder).removeRecursively();
    }
}
