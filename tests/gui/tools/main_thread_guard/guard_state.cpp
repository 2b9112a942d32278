#include "guard_state.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "guard_report.h"

namespace guard {
namespace {

constexpr int folderLimit = 16;
constexpr int pathLimit = 4096;
constexpr int descriptorLimit = 65536;

// Plain data, zero from the start: the constructor below may run before
// the file's dynamic initialisation would.
struct Folders {
    char paths[folderLimit][pathLimit];
    int count;
};

struct Descriptor {
    std::atomic<bool> user{false};
    std::atomic<std::uint64_t> device{0};
    std::atomic<std::uint64_t> inode{0};
};

Folders watchedFolders;
Folders sparedFolders;
std::atomic<bool> watching{false};
pthread_t mainThread;
std::atomic<int> driverDepth{0};
Descriptor descriptors[descriptorLimit];

// Makes the absolute PATH in OUT (of SIZE bytes) lexical: no "//", "." or
// "..". False when it does not fit.
bool normalise(char* out, std::size_t size)
{
    std::size_t length = std::strlen(out);
    if (length == 0 || out[0] != '/') return false;
    std::size_t written = 0;
    std::size_t read = 0;
    while (read < length) {
        while (read < length && out[read] == '/') ++read;
        std::size_t end = read;
        while (end < length && out[end] != '/') ++end;
        const std::size_t part = end - read;
        if (part == 0 || (part == 1 && out[read] == '.')) {
            // nothing to add
        } else if (part == 2 && out[read] == '.' && out[read + 1] == '.') {
            // Back past the last name written and its slash.
            while (written > 0 && out[written - 1] != '/') --written;
            if (written > 0) --written;
        } else {
            out[written++] = '/';
            std::memmove(out + written, out + read, part);
            written += part;
        }
        read = end;
    }
    if (written == 0) out[written++] = '/';
    out[written] = '\0';
    return written < size;
}

// The absolute, lexical form of PATH as seen from DIRFD, in OUT.
bool absolute(int dirfd, const char* path, char* out, std::size_t size)
{
    const std::size_t length = std::strlen(path);
    std::size_t base = 0;
    if (path[0] != '/') {
        if (dirfd == AT_FDCWD) {
            if (!getcwd(out, size)) return false;
        } else {
            const ssize_t read = readlink(DescriptorLink(dirfd).text, out, size - 1);
            if (read <= 0) return false;
            out[read] = '\0';
        }
        base = std::strlen(out);
        if (base + 1 >= size) return false;
        out[base++] = '/';
    }
    if (base + length + 1 > size) return false;
    std::memcpy(out + base, path, length + 1);
    return normalise(out, size);
}

bool within(const Folders& folders, const char* path)
{
    for (int i = 0; i < folders.count; ++i) {
        // "FOLDER/.*" stands for the hidden entries of FOLDER.
        std::size_t length = std::strlen(folders.paths[i]);
        const bool prefix = length > 0 && folders.paths[i][length - 1] == '*';
        if (prefix) --length;
        if (std::strncmp(path, folders.paths[i], length) == 0 &&
            (prefix || path[length] == '/' || path[length] == '\0'))
            return true;
    }
    return false;
}

void readFolders(const char* variable, Folders& folders)
{
    const char* list = std::getenv(variable);
    while (list && *list && folders.count < folderLimit) {
        const char* end = std::strchr(list, ':');
        const std::size_t length = end ? static_cast<std::size_t>(end - list) : std::strlen(list);
        char* folder = folders.paths[folders.count];
        if (length > 0 && length < pathLimit) {
            std::memcpy(folder, list, length);
            folder[length] = '\0';
            if (normalise(folder, pathLimit)) ++folders.count;
        }
        list = end ? end + 1 : nullptr;
    }
}

// The guard watches only the process named by VELMORA_GUARD_PROCESS, when
// set: the programs the watched one starts inherit the preload.
bool isWatchedProcess()
{
    const char* wanted = std::getenv("VELMORA_GUARD_PROCESS");
    if (!wanted || !*wanted) return true;
    char executable[pathLimit];
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0) return false;
    executable[length] = '\0';
    const char* slash = std::strrchr(executable, '/');
    return std::strcmp(slash ? slash + 1 : executable, wanted) == 0;
}

__attribute__((constructor)) void startGuard()
{
    if (!isWatchedProcess()) return;
    readFolders("VELMORA_GUARD_WATCH", watchedFolders);
    readFolders("VELMORA_GUARD_SPARE", sparedFolders);
    if (watchedFolders.count == 0 || !openReport()) return;
    mainThread = pthread_self();
    // A child forked from the main thread runs on a copy of it until its
    // exec: not the program's window.
    pthread_atfork(nullptr, nullptr, [] { watching.store(false, std::memory_order_relaxed); });
    watching.store(true, std::memory_order_release);
}

}  // namespace

DescriptorLink::DescriptorLink(int fd) : text("/proc/self/fd/")
{
    char digits[16];
    int count = 0;
    for (unsigned value = static_cast<unsigned>(fd); count == 0 || value; value /= 10)
        digits[count++] = static_cast<char>('0' + value % 10);
    std::size_t at = std::strlen(text);
    while (count) text[at++] = digits[--count];
    text[at] = '\0';
}

void* realFunction(const char* name)
{
    void* function = dlsym(RTLD_NEXT, name);
    if (!function) {
        static const char message[] = "velmora main-thread guard: a libc function is missing\n";
        [[maybe_unused]] const ssize_t written = ::write(2, message, sizeof message - 1);
        std::abort();
    }
    return function;
}

bool watchedThread()
{
    return watching.load(std::memory_order_acquire) && pthread_equal(pthread_self(), mainThread) &&
           driverDepth.load(std::memory_order_relaxed) == 0;
}

bool isUserPath(int dirfd, const char* path, PathText& full)
{
    if (!path || !watching.load(std::memory_order_acquire)) return false;
    if (!absolute(dirfd, path, full.text, sizeof full.text)) return false;
    return within(watchedFolders, full.text) && !within(sparedFolders, full.text);
}

void noteOpened(int fd, bool userFile)
{
    if (fd < 0 || fd >= descriptorLimit) return;
    Descriptor& entry = descriptors[fd];
    struct stat status;
    if (!userFile || fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        entry.user.store(false, std::memory_order_release);
        return;
    }
    entry.device.store(status.st_dev, std::memory_order_relaxed);
    entry.inode.store(status.st_ino, std::memory_order_relaxed);
    entry.user.store(true, std::memory_order_release);
}

void noteClosed(int fd)
{
    if (fd >= 0 && fd < descriptorLimit) descriptors[fd].user.store(false, std::memory_order_release);
}

bool isUserDescriptor(int fd)
{
    if (fd < 0 || fd >= descriptorLimit || !descriptors[fd].user.load(std::memory_order_acquire)) return false;
    // A descriptor closed where the guard does not see it (inside libc)
    // may stand for another file by now.
    struct stat status;
    return fstat(fd, &status) == 0 && status.st_dev == descriptors[fd].device.load(std::memory_order_relaxed) &&
           status.st_ino == descriptors[fd].inode.load(std::memory_order_relaxed);
}

}  // namespace guard

// The driver of a walk works on the same thread as the program: its own
// reads and writes of the user's files (its checks, its pictures) are
// spared between these calls, which it finds with dlsym.
extern "C" __attribute__((visibility("default"))) void velmora_guard_driver_enter()
{
    guard::driverDepth.fetch_add(1, std::memory_order_relaxed);
}

extern "C" __attribute__((visibility("default"))) void velmora_guard_driver_leave()
{
    guard::driverDepth.fetch_sub(1, std::memory_order_relaxed);
}
