#include "render/platform/processor_waits.h"

#include <dirent.h>
#include <sched.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr char kThreadsFolder[] = "/proc/self/task";

// The file `leaf` of the thread named `id` read into `text` (NUL-ended);
// false when it cannot be read.
bool readThreadFile(const char* id, const char* leaf, char* text, size_t size)
{
    char path[96];
    const size_t folderLength = sizeof kThreadsFolder - 1;
    const size_t idLength = std::strlen(id);
    const size_t leafLength = std::strlen(leaf);
    if (folderLength + 1 + idLength + 1 + leafLength + 1 > sizeof path) return false;
    char* end = path;
    end = static_cast<char*>(std::memcpy(end, kThreadsFolder, folderLength)) + folderLength;
    *end++ = '/';
    end = static_cast<char*>(std::memcpy(end, id, idLength)) + idLength;
    *end++ = '/';
    std::memcpy(end, leaf, leafLength + 1);
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    const ssize_t got = ::read(file, text, size - 1);
    ::close(file);
    if (got <= 0) return false;
    text[got] = '\0';
    return true;
}

// The decimal number at the start of `text`; -1 when there is none.
long long leadingNumber(const char* text)
{
    if (*text < '0' || *text > '9') return -1;
    long long number = 0;
    for (; *text >= '0' && *text <= '9'; ++text) number = number * 10 + (*text - '0');
    return number;
}

// The thread's time on a processor in nanoseconds (the first field of its
// "schedstat"); -1 when unknown.
long long runNanoseconds(const char* id)
{
    char text[128];
    return readThreadFile(id, "schedstat", text, sizeof text) ? leadingNumber(text) : -1;
}

// Whether the thread is ready to run or running ("R" in its "stat", after
// the name in parentheses, which may itself hold parentheses).
bool readyToRun(const char* id)
{
    char text[512];
    if (!readThreadFile(id, "stat", text, sizeof text)) return false;
    const char* nameEnd = std::strrchr(text, ')');
    return nameEnd && nameEnd[1] == ' ' && nameEnd[2] == 'R';
}

// How many processors the calling thread may run on; at least one.
int processorsToRunOn()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
    return std::max(1, CPU_COUNT(&allowed));
}

}  // namespace

ProcessorWaits::ProcessorWaits() noexcept : self_(::gettid()), processors_(processorsToRunOn())
{
    waitedSinceLastLook(0);
}

bool ProcessorWaits::waitedSinceLastLook(long long sinceNs) noexcept
{
    const int folder = ::open(kThreadsFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    ThreadRun now[mostThreads];
    int nowCount = 0;
    bool threadWaited = false;
    long long processRanNs = 0;
    alignas(dirent64) char entries[4096];
    ssize_t got;
    while ((got = ::getdents64(folder, entries, sizeof entries)) > 0) {
        for (ssize_t offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + offset);
            offset += entry->d_reclen;
            const long id = static_cast<long>(leadingNumber(entry->d_name));
            if (id <= 0 || id == self_ || nowCount == mostThreads) continue;
            const long long runNs = runNanoseconds(entry->d_name);
            if (runNs < 0) continue;
            now[nowCount++] = {id, runNs};
            long long ranNs = runNs;  // a thread new since the last look ran since
            for (int i = 0; i < runCount_; ++i) {
                if (runs_[i].id != id) continue;
                ranNs = runNs - runs_[i].runNs;
                threadWaited = threadWaited || (ranNs < sinceNs / 2 && readyToRun(entry->d_name));
                break;
            }
            processRanNs += ranNs;
        }
    }
    ::close(folder);
    std::memcpy(runs_, now, sizeof(ThreadRun) * size_t(nowCount));
    runCount_ = nowCount;
    return threadWaited && processRanNs < processors_ * sinceNs / 2;
}
