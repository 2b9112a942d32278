#include "cloud/network/upload_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "app/framework/special_path.h"
#include "cloud/network/pending_journal.h"

namespace {

QString cannotOpenText()
{
    return QStringLiteral(
        "Sorry but this file cannot be opened. Please select an appropriate file to start uploading.");
}

QString notRegularText(const QString& path)
{
    return notRegularFileText(path) +
           QStringLiteral(" Only a tile set file can be uploaded, not a pipe, a FIFO or a device.");
}

QString pendingJournalText(const QString& path, const QString& journal)
{
    return QStringLiteral("%1: The tile set has changes in %2 that are not yet written into it. Close the program "
                          "that writes it, or open it once with SQLite to fold them in, then upload again.")
        .arg(path, journal);
}

QString changedText(const QString& path)
{
    return QStringLiteral("%1 changed while it was being uploaded. Upload it again once nothing writes to it.")
        .arg(path);
}

QString readFailedText(const QString& path, int error)
{
    return QStringLiteral("%1 could not be read: %2.").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The same file, of the same size, neither written nor changed otherwise.
bool sameFacts(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && sameTime(a.st_mtim, b.st_mtim) &&
           sameTime(a.st_ctim, b.st_ctim);
}

// Opens without waiting for the writer of a FIFO; a regular file that
// another program holds a lease on is waited for (on the caller's worker)
// until the lease ends.
int openForUpload(const QByteArray& name)
{
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor >= 0 || errno != EWOULDBLOCK) return descriptor;
    return ::open(name.constData(), O_RDONLY | O_CLOEXEC);
}

}  // namespace

QString UploadFile::refusal(const QString& path)
{
    if (isSpecialFile(path)) return notRegularText(path);
    const QString journal = pendingJournal(path);
    return journal.isEmpty() ? QString() : pendingJournalText(path, journal);
}

std::shared_ptr<const UploadFile> UploadFile::open(const QString& path, QString* failure)
{
    *failure = refusal(path);
    if (!failure->isEmpty()) return nullptr;
    const int descriptor = openForUpload(QFile::encodeName(path));
    if (descriptor < 0) {
        *failure = cannotOpenText();
        return nullptr;
    }
    struct stat opened {};
    const bool examined = ::fstat(descriptor, &opened) == 0;
    if (!examined || !S_ISREG(opened.st_mode)) {
        // What the name stands for may have changed since it was looked at:
        // anything but a folder is a special file now.
        *failure = examined && !S_ISDIR(opened.st_mode) ? notRegularText(path) : cannotOpenText();
        ::close(descriptor);
        return nullptr;
    }
    return std::shared_ptr<const UploadFile>(new UploadFile(path, descriptor, opened));
}

UploadFile::~UploadFile() { ::close(descriptor_); }

bool UploadFile::keepsItsFacts() const
{
    struct stat now {};
    return ::fstat(descriptor_, &now) == 0 && sameFacts(now, opened_);
}

// The name stands for the file that was opened, not one moved over it.
bool UploadFile::stillNamed() const
{
    struct stat named {};
    return ::stat(QFile::encodeName(path_).constData(), &named) == 0 && named.st_dev == opened_.st_dev &&
           named.st_ino == opened_.st_ino;
}

UploadFile::Chunk UploadFile::read(qint64 start, qint64 length) const
{
    if (!keepsItsFacts()) return {{}, changedText(path_)};
    QByteArray bytes(length, Qt::Uninitialized);
    qint64 got = 0;
    while (got < length) {
        const ssize_t step = ::pread(descriptor_, bytes.data() + got, size_t(length - got), off_t(start + got));
        if (step < 0 && errno == EINTR) continue;
        if (step < 0) return {{}, readFailedText(path_, errno)};
        if (step == 0) return {{}, changedText(path_)};  // it ends sooner than it did
        got += step;
    }
    if (start + length >= size() && (!keepsItsFacts() || !stillNamed())) return {{}, changedText(path_)};
    return {bytes, {}};
}
