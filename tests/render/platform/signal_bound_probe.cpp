// velmora-signal-bound-probe: a process under the bound on the end that a
// signal asks for (render/platform/signal_bound.h), for the tests of that
// bound. It says "ready" on its standard output, and after SIGTERM does
// what it is asked:
//   held                  waits for good on a pipe nobody writes to;
//   work SECONDS CPU      turns on a processor, kept to the processor CPU,
//                         until SECONDS have passed since the signal, then
//                         says "ended by itself" and ends with 0 (0: never);
//   crowd CPU             turns on the processor CPU for good, from the
//                         start (it crowds the processes kept there);
//   turn THREADS CPU      turns on THREADS threads for good, kept to the
//                         processor CPU ("any": on all it may run on).
// When the bound ends it, it says "bound: armed at A ms, ended at E ms, W ms
// of it waiting for a processor", then "ran R ms" with the processor time
// its threads had since the signal (the kernel's account of the process),
// and ends with 143.

#include <sched.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "render/platform/signal_bound.h"

namespace {

std::atomic<long long> signalledAtMs{-1};
std::atomic<long long> processorNsAtSignal{0};

// The processor time of all the process's threads so far.
long long processorNanoseconds()
{
    timespec used{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<long long>(used.tv_sec) * 1000000000LL + used.tv_nsec;
}

void onTerminate(int number)
{
    processorNsAtSignal.store(processorNanoseconds());
    signalledAtMs.store(SignalBound::monotonicMilliseconds());
    SignalBound::arm(number);
}

void sayBoundRecord(int /*number*/, long long armedAtMs, long long waitedMs)
{
    const long long ranNs = processorNanoseconds() - processorNsAtSignal.load();
    std::printf("bound: armed at %lld ms, ended at %lld ms, %lld ms of it waiting for a processor\nran %lld ms\n",
                armedAtMs, SignalBound::monotonicMilliseconds(), waitedMs, ranNs / 1000000);
    std::fflush(stdout);
}

void keepToProcessor(int cpu)
{
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(cpu, &only);
    if (::sched_setaffinity(0, sizeof only, &only) != 0) {
        std::perror("sched_setaffinity");
        std::exit(2);
    }
}

// Turns until `seconds` have passed since the signal (for good with 0).
[[noreturn]] void work(int seconds)
{
    volatile unsigned long turns = 0;
    for (;;) {
        for (int i = 0; i < 1000000; ++i) turns = turns + 1;
        const long long since = signalledAtMs.load();
        if (seconds <= 0 || since < 0) continue;
        const long long passedMs = SignalBound::monotonicMilliseconds() - since;
        if (passedMs < seconds * 1000LL) continue;
        std::printf("ended by itself %lld ms after the signal\n", passedMs);
        std::fflush(stdout);
        std::_Exit(0);
    }
}

// Turns for good on `count` threads, this one among them.
[[noreturn]] void turnOn(int count)
{
    std::vector<std::thread> others;
    for (int i = 1; i < count; ++i) others.emplace_back([] { work(0); });
    work(0);
}

int usage()
{
    std::fprintf(stderr, "usage: velmora-signal-bound-probe held | work SECONDS CPU | crowd CPU | turn THREADS CPU|any\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return usage();
    const bool held = std::strcmp(argv[1], "held") == 0;
    const bool working = std::strcmp(argv[1], "work") == 0 && argc == 4;
    const bool crowding = std::strcmp(argv[1], "crowd") == 0 && argc == 3;
    const bool turning = std::strcmp(argv[1], "turn") == 0 && argc == 4 && std::atoi(argv[2]) > 0;
    if (!held && !working && !crowding && !turning) return usage();
    // Before any thread is made, so that all keep to it.
    if (working) keepToProcessor(std::atoi(argv[3]));
    if (turning && std::strcmp(argv[3], "any") != 0) keepToProcessor(std::atoi(argv[3]));
    if (crowding) {
        keepToProcessor(std::atoi(argv[2]));
        std::printf("ready\n");
        std::fflush(stdout);
        work(0);
    }
    const SignalBound bound({SIGTERM}, sayBoundRecord, "No pipe for the bound");
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    if (working) work(std::atoi(argv[2]));
    if (turning) turnOn(std::atoi(argv[2]));
    int never[2];
    if (::pipe(never) != 0) return 2;
    char byte;
    for (;;) [[maybe_unused]] const ssize_t got = ::read(never[0], &byte, 1);
}
