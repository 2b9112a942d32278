/*
 * Counts the users of a source under one mutex and gives its owner two ways to end that use.
 * `acquire` hands out the raw pointer and adds a user; `refuse` clears the pointer, so from then
 * on the count can only fall. `retire` and `waitUntil` then sleep until it is zero, while
 * `retireThen` leaves a step for the last `release` to run. `SourceUse` pairs each successful
 * `acquire` with one `release`.
 */
#include "preview/sources/base/source_guard.h"

#include <utility>

#include "app/framework/waiting_work.h"
#include "preview/sources/base/preview_reads.h"

SourceGuard::SourceGuard(ViewerSource* source) : source_(source) {}

SourceGuard::~SourceGuard() = default;

ViewerSource* SourceGuard::acquire()
{
    std::lock_guard lock(mutex_);
    if (!source_) return nullptr;
    ++users_;
    return source_;
}

void SourceGuard::release()
{
    // Declared first, so that the work stays counted until the step left
    // to this user, and what it holds, is gone.
    std::unique_ptr<WaitingWorkScope> ended;
    std::function<void()> last;
    {
        std::lock_guard lock(mutex_);
        if (--users_ > 0) return;
        idle_.notify_all();
        ended = std::move(overdue_);
        last = std::exchange(last_, nullptr);
    }
    if (last) last();
}

bool SourceGuard::retire(int boundMs)
{
    refuse();
    if (boundMs < 0) {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return users_ == 0; });
        return true;
    }
    return waitUntil(Clock::now() + std::chrono::milliseconds(boundMs));
}

bool SourceGuard::retireThen(std::function<void()> last)
{
    refuse();
    std::lock_guard lock(mutex_);
    // The count is read and the step stored under one lock: either no user is left here, or the
    // last `release` finds `last_` set.
    if (users_ == 0) return true;
    last_ = std::move(last);
    if (!overdue_) overdue_ = std::make_unique<WaitingWorkScope>();
    return false;
}

void SourceGuard::refuse()
{
    {
        std::lock_guard lock(mutex_);
        source_ = nullptr;
    }
    // Reads still queued would find no source: they are dropped now, also
    // those behind reads that wait for good.
    previewReads().drop(this);
}

bool SourceGuard::waitUntil(Clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    // The condition is tested before any sleep, so a deadline already past still gives true for an
    // idle guard.
    if (idle_.wait_until(lock, deadline, [this] { return users_ == 0; })) return true;
    if (!overdue_) overdue_ = std::make_unique<WaitingWorkScope>();
    return false;
}

bool SourceGuard::retired() const
{
    std::lock_guard lock(mutex_);
    return source_ == nullptr;
}

SourceUse::SourceUse(std::shared_ptr<SourceGuard> guard) : guard_(std::move(guard))
{
    if (guard_) source_ = guard_->acquire();
    if (!source_) guard_.reset();
}

SourceUse::SourceUse(SourceUse&& other) noexcept
    : guard_(std::move(other.guard_)), source_(std::exchange(other.source_, nullptr))
{
}

SourceUse& SourceUse::operator=(SourceUse&& other) noexcept
{
    if (this != &other) {
        reset();
        guard_ = std::move(other.guard_);
        source_ = std::exchange(other.source_, nullptr);
    }
    return *this;
}

SourceUse::~SourceUse() { reset(); }

void SourceUse::reset()
{
    // The guard is released before this share in it goes, as the step run there may lead to the
    // other shares being dropped.
    if (source_) guard_->release();
    source_ = nullptr;
    guard_.reset();
}
