#include "app/startup/quit_deadline.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/startup/quit_signal_names.h"

namespace {

// Read end, write end. The handler writes the signal's number; the owner
// writes 0 to end an unarmed watcher.
int deadlinePipe[2] = {-1, -1};
std::atomic<bool> deadlineArmed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");
// When the handler armed the bound (monotonic milliseconds).
std::atomic<long long> armedAtMs{0};
static_assert(std::atomic<long long>::is_always_lock_free, "set in a signal handler");
// Whether the record of the bound follows its line; read once when made.
bool recordBound = false;

long long monotonicMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The next byte of the pipe, or -1 once `untilMs` (monotonic, < 0: never)
// has passed first.
int nextDeadlineByte(long long untilMs)
{
    for (;;) {
        const long long left = untilMs < 0 ? -1 : untilMs - monotonicMilliseconds();
        if (untilMs >= 0 && left <= 0) return -1;
        pollfd wait{deadlinePipe[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, left < 0 ? -1 : static_cast<int>(left));
        if (ready < 0 && errno != EINTR) return -1;
        if (ready <= 0) continue;
        unsigned char byte = 0;
        if (::read(deadlinePipe[0], &byte, 1) == 1) return byte;
    }
}

[[noreturn]] void endAfterBound(int number)
{
    char line[160];
    const int length = std::snprintf(line, sizeof line,
                                     "The program did not end within %d s of %s; it ends now.\n",
                                     QuitDeadline::boundSeconds, quitSignalName(number));
    if (length > 0) [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, size_t(length));
    if (recordBound) {
        const int recordLength = std::snprintf(line, sizeof line, "quit bound: armed at %lld ms, ended at %lld ms\n",
                                               armedAtMs.load(), monotonicMilliseconds());
        if (recordLength > 0) [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, size_t(recordLength));
    }
    ::_exit(128 + number);
}

void watchQuitDeadline()
{
    const int number = nextDeadlineByte(-1);
    if (number <= 0) return;
    const long long until = armedAtMs.load() + QuitDeadline::boundSeconds * 1000LL;
    // An armed bound is not stopped: the owner leaves this thread running.
    while (nextDeadlineByte(until) >= 0) {
    }
    endAfterBound(number);
}

// The thread inherits the mask of its creator: the termination signals are
// handled on the other threads, never on this one.
std::thread startWatcher()
{
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&blocked, number);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    std::thread watcher(watchQuitDeadline);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return watcher;
}

}  // namespace

QuitDeadline::QuitDeadline()
{
    const char* record = std::getenv("VELMORA_QUIT_BOUND_RECORD");
    recordBound = record && std::strcmp(record, "1") == 0;
    if (::pipe2(deadlinePipe, O_CLOEXEC) != 0) {
        std::perror("No pipe for the bound on quitting");
        return;
    }
    watcher_ = startWatcher();
}

QuitDeadline::~QuitDeadline()
{
    if (!watcher_.joinable()) return;
    if (deadlineArmed.load()) {
        watcher_.detach();
        return;
    }
    const unsigned char stop = 0;
    [[maybe_unused]] const ssize_t written = ::write(deadlinePipe[1], &stop, 1);
    watcher_.join();
    ::close(deadlinePipe[0]);
    ::close(deadlinePipe[1]);
    deadlinePipe[0] = deadlinePipe[1] = -1;
}

void QuitDeadline::arm(int number) noexcept
{
    if (deadlinePipe[1] < 0 || deadlineArmed.exchange(true)) return;
    armedAtMs.store(monotonicMilliseconds());
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(deadlinePipe[1], &byte, 1);
}
