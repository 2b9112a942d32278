/*
 * Detects a stuck window thread and tries to unblock it. A background thread loops in watch():
 * each round posts a call to receiver_ through pingAnswered() and waits on changed_ for it to run.
 * A miss sets frozen_, opens the FIFOs and runs release_. mutex_ guards the counters and flags
 * both threads use, and the destructor wakes and joins the loop.
 */
#include "e2e/window_watchdog.h"
#include "tools/main_thread_guard/driver_scope.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>

#include <QMetaObject>

namespace e2e {

namespace {

// Between two calls, once the last one was answered.
constexpr auto watchdogPause = std::chrono::milliseconds(200);
// Once frozen, FIFOs opened again are freed without the long wait.
constexpr int frozenBoundMs = 500;

}  // namespace

// thread_ is declared last, so every member watch() uses is built before the thread starts.
WindowWatchdog::WindowWatchdog(QStringList fifos, int boundMs, std::function<void()> release)
    : fifos_(std::move(fifos)), boundMs_(boundMs), release_(std::move(release)), thread_([this] { watch(); })
{
}

WindowWatchdog::~WindowWatchdog()
{
    {
        // Set under the mutex so that the change cannot fall between a waiter's test and its
        // sleep: the notification would be lost and join() would last until that wait timed out.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool WindowWatchdog::frozen() const
{
    std::lock_guard lock(mutex_);
    return frozen_;
}

long long WindowWatchdog::longestAnswerMs() const
{
    std::lock_guard lock(mutex_);
    return longestMs_;
}

bool WindowWatchdog::pingAnswered(int boundMs)
{
    std::unique_lock lock(mutex_);
    const long long wanted = ++posted_;
    lock.unlock();
    QMetaObject::invokeMethod(&receiver_, [this, posted = std::chrono::steady_clock::now()] {
        const auto took = std::chrono::steady_clock::now() - posted;
        {
            std::lock_guard answer(mutex_);
            ++answered_;
            longestMs_ = std::max<long long>(longestMs_,
                                             std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
        }
        changed_.notify_all();
    }, Qt::QueuedConnection);
    lock.lock();
    // If call 3 is missed, the next round wants 4 and succeeds only once both have run. stopping_
    // also ends the wait with true, so a shutdown is not taken for a freeze.
    return changed_.wait_for(lock, std::chrono::milliseconds(boundMs),
                             [&] { return stopping_ || answered_ >= wanted; });
}

void freeFifoReaders(const QStringList& fifos)
{
    const DriverFileScope driver;  // the scenario's own files
    for (const QString& fifo : fifos) {
        // Succeeds only while a reader waits; that reader then reads the end.
        const int writer = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
}

void WindowWatchdog::watch()
{
    for (;;) {
        const bool wasFrozen = frozen();
        if (!pingAnswered(wasFrozen ? frozenBoundMs : boundMs_)) {
            if (!wasFrozen)
                std::cerr << "FAIL: the window did not answer for " << boundMs_ / 1000
                          << " s (its thread waits, likely in the open of a FIFO)" << std::endl;
            {
                std::lock_guard lock(mutex_);
                frozen_ = true;
            }
            freeFifoReaders(fifos_);
            if (release_) release_();
        }
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, watchdogPause, [this] { return stopping_; })) return;
    }
}

}  // namespace e2e
