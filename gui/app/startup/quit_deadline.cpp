#include "app/startup/quit_deadline.h"

#include <csignal>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/startup/quit_signal_names.h"

namespace {

// Whether the record of the bound follows its line; read once when made.
bool recordBound = false;

// The line gives the whole seconds that passed since the signal: the
// bound's own time, and more when the program was kept waiting for a
// processor.
[[noreturn]] void endAfterBound(int number, long long armedAtMs, long long waitedMs)
{
    const long long passedSeconds = (SignalBound::monotonicMilliseconds() - armedAtMs) / 1000;
    char line[160];
    const int length = std::snprintf(line, sizeof line,
                                     "The program did not end within %lld s of %s; it ends now.\n",
                                     passedSeconds, quitSignalName(number));
    if (length > 0) [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, size_t(length));
    if (recordBound) {
        const int recordLength =
            std::snprintf(line, sizeof line, "quit bound: armed at %lld ms, ended at %lld ms, %lld ms of it waiting for a processor\n",
                          armedAtMs, SignalBound::monotonicMilliseconds(), waitedMs);
        if (recordLength > 0) [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, size_t(recordLength));
    }
    ::_exit(128 + number);
}

// The record's setting, read before the bound can run.
SignalBound::EndStep endStepReadingRecord()
{
    const char* record = std::getenv("VELMORA_QUIT_BOUND_RECORD");
    recordBound = record && std::strcmp(record, "1") == 0;
    return endAfterBound;
}

}  // namespace

// The termination signals are handled on the other threads, never on the
// bound's.
QuitDeadline::QuitDeadline()
    : bound_({SIGTERM, SIGINT, SIGHUP}, endStepReadingRecord(), "No pipe for the bound on quitting")
{
}
