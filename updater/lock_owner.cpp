#include "lock_owner.h"

#include <QDateTime>
#include <QFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#else
#include <QFileInfo>
#endif

namespace {

// QLockFile writes its owner's process number on the first line, then the
// program's and the machine's names; a few hundred bytes in all.
constexpr qint64 longestLockFile = 4096;

qint64 ownerNamedIn(const QByteArray& content)
{
    const qsizetype end = content.indexOf('\n');
    bool isNumber = false;
    const qint64 pid = (end < 0 ? content : content.left(end)).toLongLong(&isNumber);
    return isNumber && pid > 0 ? pid : 0;
}

qint64 millisecondsSince(qint64 secondsSinceEpoch)
{
    return QDateTime::currentMSecsSinceEpoch() - secondsSinceEpoch * 1000;
}

}  // namespace

#ifdef Q_OS_UNIX

LockOwner lockOwnerOf(const QString& lockFile)
{
    const QByteArray path = QFile::encodeName(lockFile);
    LockOwner owner;
    struct stat facts {};
    if (::lstat(path.constData(), &facts) != 0) return owner;
    if (!S_ISREG(facts.st_mode)) {
        owner.kind = LockOwner::NotRegular;
        return owner;
    }
    owner.kind = LockOwner::Unknown;
    owner.ageMilliseconds = millisecondsSince(facts.st_mtime);
    owner.ownedByThisUser = facts.st_uid == ::geteuid();
    // Opened without following a link and without waiting for a writer: the
    // name may have changed hands since it was looked at.
    const int descriptor = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return owner;
    QByteArray content(longestLockFile, '\0');
    qint64 read = -1;
    if (::fstat(descriptor, &facts) == 0 && S_ISREG(facts.st_mode))
        read = ::read(descriptor, content.data(), static_cast<size_t>(content.size()));
    else owner.kind = LockOwner::NotRegular;
    ::close(descriptor);
    if (read > 0) owner.pid = ownerNamedIn(content.left(read));
    if (owner.pid > 0) owner.kind = LockOwner::Known;
    return owner;
}

bool processHasEnded(qint64 pid)
{
    if (pid <= 0) return true;
    if (::kill(static_cast<pid_t>(pid), 0) != 0) return errno == ESRCH;
    // A zombie has ended; only its parent has not yet collected it.
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = status.read(1024);
    const qsizetype afterName = line.lastIndexOf(')');
    return afterName >= 0 && line.mid(afterName + 2, 1) == "Z";
}

#else

LockOwner lockOwnerOf(const QString& lockFile)
{
    const QFileInfo info(lockFile);
    LockOwner owner;
    if (info.isSymLink() || info.isJunction()) owner.kind = LockOwner::NotRegular;
    else if (!info.exists()) return owner;
    else if (!info.isFile()) owner.kind = LockOwner::NotRegular;
    if (owner.kind == LockOwner::NotRegular) return owner;
    owner.kind = LockOwner::Unknown;
    owner.ageMilliseconds = millisecondsSince(info.lastModified().toSecsSinceEpoch());
    owner.ownedByThisUser = true;
    QFile file(lockFile);
    if (file.open(QIODevice::ReadOnly)) owner.pid = ownerNamedIn(file.read(longestLockFile));
    if (owner.pid > 0) owner.kind = LockOwner::Known;
    return owner;
}

bool processHasEnded(qint64)
{
    return false;
}

#endif
