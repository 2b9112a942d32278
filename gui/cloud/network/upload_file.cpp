#include "cloud/network/upload_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::shared_ptr<const UploadFile> UploadFile::open(const QString& path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        return nullptr;
    }
    return std::shared_ptr<const UploadFile>(new UploadFile(descriptor, qint64(status.st_size)));
}

UploadFile::~UploadFile() { ::close(descriptor_); }

QByteArray UploadFile::read(qint64 start, qint64 length) const
{
    QByteArray bytes(length, Qt::Uninitialized);
    qint64 got = 0;
    while (got < length) {
        const ssize_t step = ::pread(descriptor_, bytes.data() + got, size_t(length - got), off_t(start + got));
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) break;
        got += step;
    }
    bytes.truncate(got);
    return bytes;
}
