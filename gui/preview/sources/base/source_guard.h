#pragma once
// Keeps a viewer source alive while pool threads read it: users acquire it,
// and its destruction first retires the guard, which refuses new users and
// waits for the running ones. The guard itself outlives the source, so a
// holder of the guard never sees a dangling pointer.

#include <condition_variable>
#include <memory>
#include <mutex>

class ViewerSource;

class SourceGuard {
public:
    explicit SourceGuard(ViewerSource* source) : source_(source) {}

    // The source, counted as in use; null once retired.
    ViewerSource* acquire();
    void release();
    // Refuses new users and waits until the running ones released it.
    void retire();
    bool retired() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    ViewerSource* source_;
    int users_ = 0;
};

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
