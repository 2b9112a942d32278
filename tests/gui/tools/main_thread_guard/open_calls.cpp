// The openers of libc, as the program, GDAL, OGR, SQLite and Qt call them:
// an open of a user's file on the window's thread is reported before the
// real open runs (a FIFO would hold it there), and every open of a user's
// file, on any thread, marks its descriptor for the read and write calls.

#include <cstdarg>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "guard_report.h"
#include "guard_state.h"

extern "C" {
// Fortified builds call these when an open passes no mode and its flags are not known at compile
// time. They are separate symbols, so the interposed open would not see them.
int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int dirfd, const char* path, int flags);
int __openat64_2(int dirfd, const char* path, int flags);
}

namespace {

using OpenAtFunction = int (*)(int, const char*, int, ...);
using FopenFunction = FILE* (*)(const char*, const char*);
using FreopenFunction = FILE* (*)(const char*, const char*, FILE*);
using CloseFunction = int (*)(int);
using FcloseFunction = int (*)(FILE*);

// Each pointer is found at its first use and shared by every interposer that ends in the same libc
// function: open, openat, creat and their _2 forms all use realOpenAt. A null constant needs no
// constructor, so calls made while other libraries are still starting find them ready.
OpenAtFunction realOpenAt = nullptr;
OpenAtFunction realOpenAt64 = nullptr;
FopenFunction realFopen = nullptr;
FopenFunction realFopen64 = nullptr;
FreopenFunction realFreopen = nullptr;
FreopenFunction realFreopen64 = nullptr;
CloseFunction realClose = nullptr;
FcloseFunction realFclose = nullptr;

// Follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
// examined, such as a file about to be created, gives false and is therefore treated as a file.
bool isFolder(int dirfd, const char* path)
{
    struct stat status;
    return fstatat(dirfd, path, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

// O_TMPFILE includes the bit of O_DIRECTORY, so all its bits must be compared: a plain test for
// non-zero would take O_RDONLY | O_DIRECTORY for an unnamed file.
bool isUnnamedFile(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

// The two cases in which open takes a third argument; reading one that was not passed is
// undefined.
bool needsMode(int flags) { return (flags & O_CREAT) != 0 || isUnnamedFile(flags); }

// Reports CALL when it opens a user's file (or makes an unnamed one in a
// user's folder, as a safe save does) on the window's thread; true when
// PATH is a user's whatever the thread.
bool beforeOpen(const char* call, int dirfd, const char* path, int flags = 0)
{
    // Lives on the stack, 4096 bytes, because nothing may allocate inside an interposed call.
    guard::PathText full;
    if (!guard::isUserPath(dirfd, path, full)) return false;
    // The unnamed case is tested before isFolder because its path is the folder itself, which
    // would otherwise excuse it. The thread is tested first, so other threads are spared the
    // fstatat. There is no descriptor yet, hence -1.
    if (guard::watchedThread() && (isUnnamedFile(flags) || !isFolder(dirfd, path))) guard::report(call, full.text, -1);
    return true;
}

// Reports first, opens second, and notes the descriptor only when the open succeeded. NAME is the
// symbol looked up and CALL the one reported, so an open that runs as openat is still reported as
// open. CACHED must always be paired with the same NAME, since the name is ignored once the
// pointer is filled.
int openThrough(OpenAtFunction& cached, const char* name, const char* call, int dirfd, const char* path, int flags,
                mode_t mode)
{
    const bool user = beforeOpen(call, dirfd, path, flags);
    const int fd = guard::real(cached, name)(dirfd, path, flags, mode);
    if (fd >= 0) guard::noteOpened(fd, user);
    return fd;
}

// Takes the stream already opened, so USER must come from a beforeOpen that ran earlier; the
// callers keep it in a statement of its own for that order. A failed open passes through as null.
FILE* fopenThrough(FILE* file, bool user)
{
    if (file) guard::noteOpened(fileno(file), user);
    return file;
}

}  // namespace

// Declares mode in the function that uses it, as va_start works only inside the variadic function
// itself. open(path, O_RDONLY) leaves it 0; open(path, O_CREAT | O_WRONLY, 0600) gives 0600.
#define VELMORA_GUARD_MODE(flags, last)                                  \
    mode_t mode = 0;                                                     \
    if (needsMode(flags)) {                                              \
        va_list arguments;                                               \
        va_start(arguments, last);                                       \
        mode = static_cast<mode_t>(va_arg(arguments, int));              \
        va_end(arguments);                                               \
    }

extern "C" {

// With AT_FDCWD openat resolves a relative path as open does, so one real function serves both.
int open(const char* path, int flags, ...)
{
    VELMORA_GUARD_MODE(flags, flags)
    return openThrough(realOpenAt, "openat", "open", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    VELMORA_GUARD_MODE(flags, flags)
    return openThrough(realOpenAt64, "openat64", "open64", AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...)
{
    VELMORA_GUARD_MODE(flags, flags)
    return openThrough(realOpenAt, "openat", "openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...)
{
    VELMORA_GUARD_MODE(flags, flags)
    return openThrough(realOpenAt64, "openat64", "openat64", dirfd, path, flags, mode);
}

int __open_2(const char* path, int flags) { return openThrough(realOpenAt, "openat", "open", AT_FDCWD, path, flags, 0); }

int __open64_2(const char* path, int flags)
{
    return openThrough(realOpenAt64, "openat64", "open64", AT_FDCWD, path, flags, 0);
}

int __openat_2(int dirfd, const char* path, int flags)
{
    return openThrough(realOpenAt, "openat", "openat", dirfd, path, flags, 0);
}

int __openat64_2(int dirfd, const char* path, int flags)
{
    return openThrough(realOpenAt64, "openat64", "openat64", dirfd, path, flags, 0);
}

// creat is defined as an open with these three flags; its mode is an ordinary parameter, so no
// variadic reading is needed.
int creat(const char* path, mode_t mode)
{
    return openThrough(realOpenAt, "openat", "creat", AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

int creat64(const char* path, mode_t mode)
{
    return openThrough(realOpenAt64, "openat64", "creat64", AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

FILE* fopen(const char* path, const char* how)
{
    const bool user = beforeOpen("fopen", AT_FDCWD, path);
    return fopenThrough(guard::real(realFopen, "fopen")(path, how), user);
}

FILE* fopen64(const char* path, const char* how)
{
    const bool user = beforeOpen("fopen64", AT_FDCWD, path);
    return fopenThrough(guard::real(realFopen64, "fopen64")(path, how), user);
}

FILE* freopen(const char* path, const char* how, FILE* stream)
{
    const bool user = beforeOpen("freopen", AT_FDCWD, path);
    return fopenThrough(guard::real(realFreopen, "freopen")(path, how, stream), user);
}

FILE* freopen64(const char* path, const char* how, FILE* stream)
{
    const bool user = beforeOpen("freopen64", AT_FDCWD, path);
    return fopenThrough(guard::real(realFreopen64, "freopen64")(path, how, stream), user);
}

// Unmarks before the real close: once the number is free, another thread may get it from an open
// and mark it, and unmarking afterwards would wipe that new mark.
int close(int fd)
{
    guard::noteClosed(fd);
    return guard::real(realClose, "close")(fd);
}

// The descriptor must be read while the stream still exists. glibc closes it internally, not
// through the interposed close, so it is unmarked here.
int fclose(FILE* stream)
{
    if (stream) guard::noteClosed(fileno(stream));
    return guard::real(realFclose, "fclose")(stream);
}

}  // extern "C"
