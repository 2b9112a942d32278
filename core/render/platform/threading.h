#pragma once
// The synchronisation primitives of the core: a mutex and a condition
// variable bound to it. Threads are plain std::thread.

#include <condition_variable>
#include <mutex>

// A non-recursive mutex; lock() waits without time limit. Meets the standard
// Lockable requirements, so std::unique_lock<Mutex> and std::lock_guard<Mutex>
// work with it.
class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

    std::mutex& native() { return mutex_; }

private:
    std::mutex mutex_;
};

// A condition variable used with one Mutex.
class Condition {
public:
    explicit Condition(Mutex& mutex) : mutex_(mutex) {}
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    // The caller holds the mutex. Releases it, waits for a signal, a
    // broadcast or the time-out (milliseconds; 0 or less waits without limit)
    // and returns holding the mutex again. A time-out cannot be told from a
    // wake-up (nor from a spurious wake-up): the caller re-checks its state.
    void wait(int milliseconds);

    // Wakes one waiting thread; lost when nobody waits.
    void signal();

    // Wakes every waiting thread; lost when nobody waits.
    void broadcast();

private:
    Mutex& mutex_;
    std::condition_variable condition_;
};
