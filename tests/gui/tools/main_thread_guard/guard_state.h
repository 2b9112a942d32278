#pragma once
// What the main-thread guard knows: whether it watches this process, which
// thread is the window's, which folders hold the user's files (less the
// program's own folders beneath them), and which descriptors, opened by any
// thread, are the user's files. Nothing here allocates: the functions run
// inside the interposed calls of every thread.

#include <sys/types.h>

namespace guard {

// Resolves the next definition of a libc function (the real one), once.
void* realFunction(const char* name);

template <typename Function>
Function real(Function& cached, const char* name)
{
    if (!cached) cached = reinterpret_cast<Function>(realFunction(name));
    return cached;
}

// True on the process's main thread of a watched process, outside a
// driver's scope: the calls that count.
bool watchedThread();

// "/proc/self/fd/FD": the link to the file a descriptor stands for.
struct DescriptorLink {
    explicit DescriptorLink(int fd);
    char text[32];
};

struct PathText {
    char text[4096];
};

// True when the absolute form of PATH (relative to the working folder, or
// to the folder of DIRFD when it is not AT_FDCWD), left in FULL, lies in a
// watched folder and not in a spared one.
bool isUserPath(int dirfd, const char* path, PathText& full);

// The user's descriptors: marked when an open of a user's file (not a
// folder) succeeds on any thread, unmarked when closed.
void noteOpened(int fd, bool userFile);
void noteClosed(int fd);
// True when FD is still the user's file it was when it was opened.
bool isUserDescriptor(int fd);

}  // namespace guard
