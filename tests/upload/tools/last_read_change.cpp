// velmora_last_read_change: a library preloaded into velmora-upload
// (LD_PRELOAD) that changes a tile set while the program reads the end of
// it, as a program still writing it would: the first read of the file
// named by VELMORA_CHANGE_ON_LAST_READ that reaches its end rewrites the
// file in place (every byte replaced by another, its size kept) and then
// reads, so that the bytes of the last chunk are the new ones while the
// chunks before it held the old. Every other read goes through unchanged.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <vector>

extern "C" {
ssize_t __pread_chk(int fd, void* buffer, size_t count, off_t offset, size_t size);
ssize_t __pread64_chk(int fd, void* buffer, size_t count, off64_t offset, size_t size);
}

namespace {

using PreadCall = ssize_t (*)(int, void*, size_t, off_t);

std::atomic<bool> changed{false};

PreadCall realPread()
{
    static const auto real = reinterpret_cast<PreadCall>(dlsym(RTLD_NEXT, "pread64"));
    return real;
}

// Every byte of the file replaced by its complement, through a descriptor
// of its own.
void rewriteInPlace(const char* path)
{
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    struct stat facts {};
    if (::fstat(fd, &facts) == 0) {
        std::vector<char> bytes(size_t(facts.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t step = realPread()(fd, bytes.data() + got, bytes.size() - got, off_t(got));
            if (step <= 0) break;
            got += size_t(step);
        }
        for (char& byte : bytes) byte = char(~byte);
        size_t put = 0;
        while (put < got) {
            const ssize_t step = ::pwrite(fd, bytes.data() + put, got - put, off_t(put));
            if (step <= 0) break;
            put += size_t(step);
        }
    }
    ::close(fd);
}

// The read of `fd` from `offset` for `count` bytes reaches the end of the
// watched file: the first time, the file is changed before the read.
void changeOnLastRead(int fd, size_t count, off_t offset)
{
    const char* watched = std::getenv("VELMORA_CHANGE_ON_LAST_READ");
    if (!watched || changed.load()) return;
    struct stat opened {}, named {};
    if (::fstat(fd, &opened) != 0 || ::stat(watched, &named) != 0) return;
    if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) return;
    if (offset + off_t(count) < opened.st_size) return;
    if (changed.exchange(true)) return;
    rewriteInPlace(watched);
}

}  // namespace

extern "C" {

ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    changeOnLastRead(fd, count, offset);
    return realPread()(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset)
{
    changeOnLastRead(fd, count, offset);
    return realPread()(fd, buffer, count, offset);
}

ssize_t __pread_chk(int fd, void* buffer, size_t count, off_t offset, size_t)
{
    return pread(fd, buffer, count, offset);
}

ssize_t __pread64_chk(int fd, void* buffer, size_t count, off64_t offset, size_t)
{
    return pread64(fd, buffer, count, offset);
}

}
