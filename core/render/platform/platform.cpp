/*
 * Wraps POSIX calls for files, memory, processors and the executable's path. fileFactsUtf8 and
 * openForReadingUtf8 share factsOf, so a path and an open descriptor are judged alike. The
 * processor count is the only state kept between calls: cpuCount writes it, processorCount reads
 * it.
 */
#include "render/platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

FILE* openFileUtf8(const std::string& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}

int makeDirectoryUtf8(const std::string& path, mode_t mode)
{
    return ::mkdir(path.c_str(), mode) == 0 ? 0 : -1;
}

std::string createDirectoryUtf8(const std::string& path)
{
    return makeDirectoryUtf8(path) == 0 ? path : std::string();
}

uint64_t fileSizeUtf8(const std::string& path)
{
    struct stat attributes {};
    if (::stat(path.c_str(), &attributes) != 0) return 0;
    return static_cast<uint64_t>(attributes.st_size);
}

namespace {

FileFacts factsOf(const struct stat& attributes)
{
    // A negative size would turn into a huge number in the unsigned cast, so it becomes 0.
    return FileFacts{S_ISREG(attributes.st_mode), static_cast<uint64_t>(std::max<off_t>(attributes.st_size, 0))};
}

}  // namespace

int fileFactsUtf8(const std::string& path, FileFacts* out)
{
    struct stat attributes {};
    if (::stat(path.c_str(), &attributes) != 0) return -1;
    *out = factsOf(attributes);
    return 0;
}

FILE* openForReadingUtf8(const std::string& path, FileFacts* facts)
{
    // With O_NONBLOCK, opening a FIFO that has no writer returns at once instead of hanging.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat attributes {};
    const int flags = ::fcntl(descriptor, F_GETFL);
    FILE* file = nullptr;
    // The flag served only the open; it is cleared so that later reads wait for data as usual.
    // After fdopen the stream owns the descriptor, and fclose closes both.
    if (::fstat(descriptor, &attributes) == 0 && flags >= 0 && ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0)
        file = ::fdopen(descriptor, "rb");
    if (!file) {
        // close may overwrite errno, so the cause of the failure is saved across it.
        const int reason = errno;
        ::close(descriptor);
        errno = reason;
        return nullptr;
    }
    *facts = factsOf(attributes);
    return file;
}

uint64_t physicalMemorySize()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf reports failure as -1, which would become an enormous unsigned factor.
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

namespace {
std::atomic<int> storedProcessorCount{0};  // 0 until cpuCount has asked
}

int cpuCount()
{
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    const int answer = online > 0 ? static_cast<int>(online) : 0;
    // The stored count and the answer differ when the system gives none: 1 is stored, 0 returned.
    // Storing at least 1 keeps 0 free to mean "not asked yet".
    storedProcessorCount = std::max(answer, 1);
    return answer;
}

int processorCount()
{
    // Threads arriving together may each ask the system; each stores a value of at least 1, so the
    // load below never yields 0.
    if (storedProcessorCount.load() == 0) cpuCount();
    return storedProcessorCount.load();
}

std::string executablePathUtf8()
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        // readlink adds no terminating null and cuts silently, so a full buffer is ambiguous: 4096
        // bytes in 4096 leads to another try with 8192.
        if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);  // the link may have been cut short
    }
}
