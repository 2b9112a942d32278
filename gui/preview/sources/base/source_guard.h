#pragma once
// Keeps a viewer source alive while pool threads read it: users acquire it,
// and before the source goes its owner retires the guard, which refuses new
// users. A read may wait for good (a file on a stalled share, a source that
// never answers), so the window's thread never waits for one: it retires
// the guard with the step that frees the source and what it reads
// (`retireThen`), which the last running user takes when it releases the
// guard, on its own thread. At the program's end the owner may wait within
// a bound instead. Users still running after a retirement count as waiting
// work (`waiting_work.h`) until the last of them has released the guard.
// The guard itself outlives the source, so a holder of the guard never sees
// a dangling pointer.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class ViewerSource;
class WaitingWorkScope;

class SourceGuard {
public:
    using Clock = std::chrono::steady_clock;
    // How long the program's end waits for the running reads of its sources.
    static constexpr int retireBoundMs = 2000;

    explicit SourceGuard(ViewerSource* source);
    ~SourceGuard();

    // The source, counted as in use; null once retired.
    ViewerSource* acquire();
    void release();
    // Refuses new users and waits until the running ones released it, at
    // most `boundMs` (a negative bound: as long as it takes). True when none
    // runs; false when some still run: they count as waiting work until
    // they end, and the source must not be freed under them.
    bool retire(int boundMs = retireBoundMs);
    // Refuses new users without waiting for the running ones: true when
    // none runs. Otherwise `last` runs once the last of them has released
    // the guard, on that user's thread, and they count as waiting work
    // until it has run. Called once.
    bool retireThen(std::function<void()> last);
    // The same in two steps, so that an owner of several sources refuses
    // them all at once and waits for them all within one bound.
    void refuse();
    bool waitUntil(Clock::time_point deadline);
    bool retired() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    ViewerSource* source_;
    int users_ = 0;
    // Set while users run past a retirement.
    std::unique_ptr<WaitingWorkScope> overdue_;
    // The step `retireThen` left to the last running user.
    std::function<void()> last_;
};

// Refuses every guard first, then waits for them all within one bound; true
// when no user of any of them still runs.
template <class Guards>
bool retireAll(const Guards& guards, int boundMs = SourceGuard::retireBoundMs)
{
    for (const auto& guard : guards) guard->refuse();
    const auto deadline = SourceGuard::Clock::now() + std::chrono::milliseconds(boundMs);
    bool idle = true;
    for (const auto& guard : guards) idle = guard->waitUntil(deadline) && idle;
    return idle;
}

// One use of a source, released when it goes out of scope.
class SourceUse {
public:
    SourceUse() = default;
    explicit SourceUse(std::shared_ptr<SourceGuard> guard);
    SourceUse(SourceUse&& other) noexcept;
    SourceUse& operator=(SourceUse&& other) noexcept;
    SourceUse(const SourceUse&) = delete;
    SourceUse& operator=(const SourceUse&) = delete;
    ~SourceUse();

    ViewerSource* get() const { return source_; }
    ViewerSource* operator->() const { return source_; }
    explicit operator bool() const { return source_ != nullptr; }

private:
    void reset();

    std::shared_ptr<SourceGuard> guard_;
    ViewerSource* source_ = nullptr;
};
