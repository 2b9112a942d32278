/*
 * Carries a termination signal from the handler, where hardly any call is allowed, to the event
 * loop, where the quit callback can run. The handler counts the signal, arms the deadline and
 * writes one byte to a socket pair; the notifier on its other end calls drain. The pair and the
 * count are global, as a handler gets no context, so one QuitSignals may exist at a time.
 */
#include "app/startup/quit_signals.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include <QDebug>
#include <QSocketNotifier>

#include "app/startup/quit_signal_names.h"

namespace {

// The handler writes to [0] and drain reads from [1]; -1 means not open.
int signalPipe[2] = {-1, -1};
constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};
std::atomic<int> quitSignalsReceived{0};
static_assert(std::atomic<int>::is_always_lock_free, "counted in a signal handler");

void writeToStandardError(const char* text)
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
}

// Async-signal-safe throughout.
void onSignal(int number)
{
    // fetch_add returns the count before this signal: 0 for the first, 1 for the second, which
    // with SIGTERM exits with 128 + 15 = 143.
    if (quitSignalsReceived.fetch_add(1) > 0) {
        writeToStandardError("A second signal to quit (");
        writeToStandardError(quitSignalName(number));
        writeToStandardError("): the program ends at once.\n");
        ::_exit(128 + number);
    }
    QuitDeadline::arm(number);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> quit, QObject* parent)
    : QObject(parent), quit_(std::move(quit))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        qWarning() << "No pipe for the quit signals; they end the program at once";
        return;
    }
    ::fcntl(signalPipe[0], F_SETFL, O_NONBLOCK);
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    notifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::drain);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // One handler at a time: a second signal always finds the first counted.
    for (int number : handledSignals) sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    // Installed last, once the pipe and its notifier can take the byte.
    for (int number : handledSignals) ::sigaction(number, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (!notifier_) return;
    // Reset before the pipe closes, or a late signal would write to a closed or reused descriptor.
    for (int number : handledSignals) std::signal(number, SIG_DFL);
    delete notifier_;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void QuitSignals::drain()
{
    char bytes[16];
    // The non-blocking read fails once the pipe is empty, which ends the loop.
    while (::read(signalPipe[1], bytes, sizeof bytes) > 0) {
    }
    quit_();
}
