/*
 * Writes the guard's findings to an append-only file: a line for a call, then its stack unless
 * that stack is already known. openReport must succeed first, since it sets the descriptor and the
 * write function that report uses. report then drops the guard's own frames, hashes the rest with
 * the call's name and looks the key up in a fixed table. That table, like the other state here,
 * has no lock.
 */
#include "guard_report.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include "guard_state.h"

namespace guard {
namespace {

using OpenFunction = int (*)(const char*, int, ...);
using WriteFunction = ssize_t (*)(int, const void*, size_t);

constexpr int frameLimit = 64;
constexpr int stackMemory = 4096;

int reportFd = -1;
WriteFunction writeReport = nullptr;
std::uint64_t knownStacks[stackMemory];
int knownStackCount = 0;
// Set while report runs, so a watched call made from inside it returns at once instead of
// recursing.
bool reporting = false;

struct Line {
    char text[8192];
    std::size_t length = 0;

    void add(const char* part)
    {
        const std::size_t size = std::strlen(part);
        // One byte stays free, so the text holds at most 8191 bytes; whatever does not fit is cut
        // off silently.
        const std::size_t room = sizeof text - 1 - length;
        const std::size_t taken = size < room ? size : room;
        std::memcpy(text + length, part, taken);
        length += taken;
    }
};

bool isGuardFrame(void* address)
{
    Dl_info frame;
    Dl_info self;
    // Equal load bases mean both addresses lie in the same shared object.
    return dladdr(address, &frame) && dladdr(reinterpret_cast<void*>(&isGuardFrame), &self) &&
           frame.dli_fbase == self.dli_fbase;
}

std::uint64_t stackKey(const char* call, void* const* frames, int count)
{
    std::uint64_t key = 1469598103934665603ULL;
    // The name is part of the key, so two different calls from one stack each get their stack
    // printed.
    for (const char* c = call; *c; ++c) key = (key ^ static_cast<unsigned char>(*c)) * 1099511628211ULL;
    for (int i = 0; i < count; ++i)
        key = (key ^ reinterpret_cast<std::uintptr_t>(frames[i])) * 1099511628211ULL;
    return key;
}

// True the first time KEY is seen (or once the memory is full).
bool isNewStack(std::uint64_t key)
{
    for (int i = 0; i < knownStackCount; ++i)
        if (knownStacks[i] == key) return false;
    // Past 4096 keys nothing more is remembered, and a stack not in the table is printed in full
    // each time.
    if (knownStackCount < stackMemory) knownStacks[knownStackCount++] = key;
    return true;
}

void describeDescriptor(int fd, Line& line)
{
    const DescriptorLink link(fd);
    char target[4096];
    const ssize_t length = readlink(link.text, target, sizeof target - 1);
    target[length > 0 ? length : 0] = '\0';
    // If the link cannot be read, the line shows the /proc/self/fd path itself.
    line.add(length > 0 ? target : link.text);
}

}  // namespace

bool openReport()
{
    const char* path = std::getenv("VELMORA_GUARD_REPORT");
    if (!path || !*path) return false;
    OpenFunction openFile = nullptr;
    reportFd = real(openFile, "open")(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    writeReport = real(writeReport, "write");
    // The first backtrace loads the unwinder: not inside a watched call.
    void* frames[2];
    backtrace(frames, 2);
    return reportFd >= 0;
}

void report(const char* call, const char* path, int fd)
{
    if (reporting || reportFd < 0) return;
    reporting = true;
    void* frames[frameLimit];
    int count = backtrace(frames, frameLimit);
    int first = 0;
    while (first < count && isGuardFrame(frames[first])) ++first;
    Line line;
    line.add("main-thread call: ");
    line.add(call);
    line.add(" ");
    if (path) line.add(path);
    else describeDescriptor(fd, line);
    const bool fresh = isNewStack(stackKey(call, frames + first, count - first));
    line.add(fresh ? "\n" : " (a stack shown before)\n");
    [[maybe_unused]] const ssize_t written = writeReport(reportFd, line.text, line.length);
    // Writes straight to the descriptor without allocating, unlike backtrace_symbols.
    if (fresh) backtrace_symbols_fd(frames + first, count - first, reportFd);
    reporting = false;
}

}  // namespace guard
