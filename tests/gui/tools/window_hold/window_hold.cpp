// A library preloaded into the graphical program that holds its window's
// thread on purpose, as a call that never returns would. It does nothing
// until the file named by VELMORA_HOLD_TRIGGER exists and holds the
// process's id; the main thread's next poll then writes "<trigger>.held"
// and never returns. Other processes (the web engine's helpers inherit the
// library) and other threads are left alone.

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

enum class Hold { Waiting, NotOurs, Held };
Hold holdState = Hold::Waiting;  // read and written on the main thread only

bool onMainThread() { return ::syscall(SYS_gettid) == ::getpid(); }

// Holds the calling thread for good once the trigger names this process.
void holdWhenTriggered()
{
    const char* trigger = std::getenv("VELMORA_HOLD_TRIGGER");
    if (!trigger || holdState != Hold::Waiting || !onMainThread() || ::access(trigger, F_OK) != 0) return;
    long pid = 0;
    std::ifstream(trigger) >> pid;
    if (pid != ::getpid()) {
        holdState = Hold::NotOurs;
        return;
    }
    holdState = Hold::Held;
    std::ofstream(std::string(trigger) + ".held") << "held\n";
    // Signal handlers still run here; the thread comes back to wait.
    for (;;) ::pause();
}

template <class Function>
Function nextDefinition(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int poll(pollfd* fds, nfds_t count, int timeout)
{
    static const auto next = nextDefinition<int (*)(pollfd*, nfds_t, int)>("poll");
    holdWhenTriggered();
    return next(fds, count, timeout);
}

extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask)
{
    static const auto next = nextDefinition<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
    holdWhenTriggered();
    return next(fds, count, timeout, mask);
}
