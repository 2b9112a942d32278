#pragma once
// Watches, from a thread of its own, that the window's thread keeps
// answering: it posts a call to it and waits for that call to run, again
// and again. A call that has not run within the bound means the window is
// frozen: that is said on stderr and remembered, and each FIFO handed to the
// watchdog is opened for writing once and closed, which frees a reader that
// waits in open() for a writer, so the run goes on to its end and fails
// instead of hanging. What else holds the window (a gate of the tests' slow
// driver) is let go by `release`, called on the watchdog's thread.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <QObject>
#include <QString>
#include <QStringList>

namespace e2e {

// Opens each FIFO for writing once and closes it: a reader that waits in
// its open() is freed and reads the end; without a reader nothing happens.
void freeFifoReaders(const QStringList& fifos);

class WindowWatchdog {
public:
    // Made on the window's thread. `boundMs` holds on a loaded machine: the window's thread answers a
    // posted call between two events.
    WindowWatchdog(QStringList fifos, int boundMs, std::function<void()> release = {});
    ~WindowWatchdog();
    WindowWatchdog(const WindowWatchdog&) = delete;
    WindowWatchdog& operator=(const WindowWatchdog&) = delete;

    // True once the window did not answer within the bound.
    bool frozen() const;
    // The longest a call took to run so far, in ms.
    long long longestAnswerMs() const;

private:
    void watch();
    bool pingAnswered(int boundMs);

    const QStringList fifos_;
    const int boundMs_;
    const std::function<void()> release_;
    // The calls run in its name, so none runs once the watchdog is gone.
    QObject receiver_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    long long posted_ = 0;
    long long answered_ = 0;
    long long longestMs_ = 0;
    bool frozen_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace e2e
