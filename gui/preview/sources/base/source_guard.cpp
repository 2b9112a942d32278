#include "preview/sources/base/source_guard.h"

#include <utility>

ViewerSource* SourceGuard::acquire()
{
    std::lock_guard lock(mutex_);
    if (!source_) return nullptr;
    ++users_;
    return source_;
}

void SourceGuard::release()
{
    std::lock_guard lock(mutex_);
    if (--users_ == 0) idle_.notify_all();
}

void SourceGuard::retire()
{
    std::unique_lock lock(mutex_);
    source_ = nullptr;
    idle_.wait(lock, [this] { return users_ == 0; });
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
    if (source_) guard_->release();
    source_ = nullptr;
    guard_.reset();
}
