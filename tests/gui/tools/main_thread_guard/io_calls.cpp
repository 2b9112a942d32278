// The reads and writes of libc: one on the window's thread of a descriptor
// or stream that stands for a user's file, whichever thread opened it, is
// reported (SQLite reads a database opened elsewhere with pread64; GDAL
// reads through streams).

#include <cstdio>

#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include "guard_report.h"
#include "guard_state.h"

extern "C" {
// Programs built with _FORTIFY_SOURCE call these names in place of the plain ones where the
// compiler knows the size of the buffer, so interposing read alone would miss their reads. The
// trailing size is the room in the buffer, which glibc checks against the count asked for.
ssize_t __read_chk(int fd, void* buffer, size_t count, size_t size);
ssize_t __pread_chk(int fd, void* buffer, size_t count, off_t offset, size_t size);
ssize_t __pread64_chk(int fd, void* buffer, size_t count, off64_t offset, size_t size);
// The room in the buffer comes second here, not last: after the buffer stand its size in bytes,
// the size of one item, then the number of items. The interposers below must pass them on in that
// same order.
size_t __fread_chk(void* buffer, size_t size, size_t count, size_t items, FILE* stream);
size_t __fread_unlocked_chk(void* buffer, size_t size, size_t count, size_t items, FILE* stream);
char* __fgets_chk(char* buffer, size_t size, int count, FILE* stream);
}

namespace {

// Asks about the thread first, so a call on any other thread ends there without a look at the
// descriptor. The report carries no path, only the descriptor, since a read or write is never
// given a name. It only reports: the caller goes on to the real function either way.
void checkDescriptor(const char* call, int fd)
{
    if (guard::watchedThread() && guard::isUserDescriptor(fd)) guard::report(call, nullptr, fd);
}

// Reduces a stream to its descriptor and judges that, so a stream opened by another thread is
// found through the mark on its number. The stream calls need their own check because glibc fills
// and empties its buffers by internal calls that do not come back through the interposed read and
// write. A call counts even when the buffer alone serves it.
void checkStream(const char* call, FILE* stream)
{
    // A null stream is not looked at here, as fileno would read through it; the real function
    // still receives it.
    if (!stream || !guard::watchedThread()) return;
    // A stream without a descriptor, such as one from fmemopen, gives -1 here.
    const int fd = fileno(stream);
    if (guard::isUserDescriptor(fd)) guard::report(call, nullptr, fd);
}

}  // namespace

// One interposer: NAME(ARGS) checks FD (a descriptor or a stream) with
// CHECK, then calls the real NAME with the same arguments.
#define VELMORA_GUARD_CALL(result, name, check, fd, params, args)       \
    result name params                                                  \
    {                                                                   \
        static result(*real) params = nullptr;                          \
        check(#name, fd);                                               \
        return guard::real(real, #name) args;                           \
    }

extern "C" {

// Each symbol needs its own entry, since libc exports the plain, 64 and _chk forms under separate
// names. For read(3, b, 100) the entry runs checkDescriptor("read", 3), then the real read with 3,
// b and 100, and returns its result untouched. The name serves both as the label of the report and
// as the symbol to look up, so it must be spelled exactly as libc does. The pointer to the real
// function starts null and is filled at the first call.
VELMORA_GUARD_CALL(ssize_t, read, checkDescriptor, fd, (int fd, void* b, size_t n), (fd, b, n))
VELMORA_GUARD_CALL(ssize_t, __read_chk, checkDescriptor, fd, (int fd, void* b, size_t n, size_t s), (fd, b, n, s))
VELMORA_GUARD_CALL(ssize_t, pread, checkDescriptor, fd, (int fd, void* b, size_t n, off_t o), (fd, b, n, o))
VELMORA_GUARD_CALL(ssize_t, pread64, checkDescriptor, fd, (int fd, void* b, size_t n, off64_t o), (fd, b, n, o))
VELMORA_GUARD_CALL(ssize_t, __pread_chk, checkDescriptor, fd, (int fd, void* b, size_t n, off_t o, size_t s),
                   (fd, b, n, o, s))
VELMORA_GUARD_CALL(ssize_t, __pread64_chk, checkDescriptor, fd, (int fd, void* b, size_t n, off64_t o, size_t s),
                   (fd, b, n, o, s))
VELMORA_GUARD_CALL(ssize_t, readv, checkDescriptor, fd, (int fd, const struct iovec* v, int n), (fd, v, n))
VELMORA_GUARD_CALL(ssize_t, preadv, checkDescriptor, fd, (int fd, const struct iovec* v, int n, off_t o),
                   (fd, v, n, o))
VELMORA_GUARD_CALL(ssize_t, preadv64, checkDescriptor, fd, (int fd, const struct iovec* v, int n, off64_t o),
                   (fd, v, n, o))
VELMORA_GUARD_CALL(ssize_t, write, checkDescriptor, fd, (int fd, const void* b, size_t n), (fd, b, n))
VELMORA_GUARD_CALL(ssize_t, pwrite, checkDescriptor, fd, (int fd, const void* b, size_t n, off_t o), (fd, b, n, o))
VELMORA_GUARD_CALL(ssize_t, pwrite64, checkDescriptor, fd, (int fd, const void* b, size_t n, off64_t o),
                   (fd, b, n, o))
VELMORA_GUARD_CALL(ssize_t, writev, checkDescriptor, fd, (int fd, const struct iovec* v, int n), (fd, v, n))
VELMORA_GUARD_CALL(ssize_t, pwritev, checkDescriptor, fd, (int fd, const struct iovec* v, int n, off_t o),
                   (fd, v, n, o))
VELMORA_GUARD_CALL(ssize_t, pwritev64, checkDescriptor, fd, (int fd, const struct iovec* v, int n, off64_t o),
                   (fd, v, n, o))
VELMORA_GUARD_CALL(int, ftruncate, checkDescriptor, fd, (int fd, off_t length), (fd, length))
VELMORA_GUARD_CALL(int, ftruncate64, checkDescriptor, fd, (int fd, off64_t length), (fd, length))

VELMORA_GUARD_CALL(size_t, fread, checkStream, f, (void* b, size_t s, size_t n, FILE* f), (b, s, n, f))
VELMORA_GUARD_CALL(size_t, fread_unlocked, checkStream, f, (void* b, size_t s, size_t n, FILE* f), (b, s, n, f))
VELMORA_GUARD_CALL(size_t, __fread_chk, checkStream, f, (void* b, size_t bs, size_t s, size_t n, FILE* f),
                   (b, bs, s, n, f))
VELMORA_GUARD_CALL(size_t, __fread_unlocked_chk, checkStream, f, (void* b, size_t bs, size_t s, size_t n, FILE* f),
                   (b, bs, s, n, f))
VELMORA_GUARD_CALL(size_t, fwrite, checkStream, f, (const void* b, size_t s, size_t n, FILE* f), (b, s, n, f))
VELMORA_GUARD_CALL(size_t, fwrite_unlocked, checkStream, f, (const void* b, size_t s, size_t n, FILE* f),
                   (b, s, n, f))
VELMORA_GUARD_CALL(char*, fgets, checkStream, f, (char* b, int n, FILE* f), (b, n, f))
VELMORA_GUARD_CALL(char*, fgets_unlocked, checkStream, f, (char* b, int n, FILE* f), (b, n, f))
VELMORA_GUARD_CALL(char*, __fgets_chk, checkStream, f, (char* b, size_t s, int n, FILE* f), (b, s, n, f))
VELMORA_GUARD_CALL(ssize_t, getline, checkStream, f, (char** b, size_t* n, FILE* f), (b, n, f))
VELMORA_GUARD_CALL(ssize_t, getdelim, checkStream, f, (char** b, size_t* n, int d, FILE* f), (b, n, d, f))
VELMORA_GUARD_CALL(int, fgetc, checkStream, f, (FILE* f), (f))
VELMORA_GUARD_CALL(int, getc, checkStream, f, (FILE* f), (f))
VELMORA_GUARD_CALL(int, fputs, checkStream, f, (const char* s, FILE* f), (s, f))

}  // extern "C"
