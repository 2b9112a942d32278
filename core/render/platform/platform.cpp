#include "render/platform/platform.h"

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

uint64_t physicalMemorySize()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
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
    storedProcessorCount = std::max(answer, 1);
    return answer;
}

int processorCount()
{
    if (storedProcessorCount.load() == 0) cpuCount();
    return storedProcessorCount.load();
}

std::string executablePathUtf8()
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);  // the link may have been cut short
    }
}
