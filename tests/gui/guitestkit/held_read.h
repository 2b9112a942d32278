#pragma once
// A read of a viewer source that waits, as one on a stalled share would:
// held on a thread of its own until the test ends it or, should the test
// itself wait for it, until a backstop ends it, so that the test fails
// rather than hangs.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "preview/sources/base/source_guard.h"

namespace guitest {

class HeldRead {
public:
    explicit HeldRead(std::shared_ptr<SourceGuard> guard)
        : thread_([this, guard = std::move(guard)] { hold(guard); })
    {
        std::unique_lock<std::mutex> held(lock_);
        changed_.wait(held, [this] { return started_; });
    }
    ~HeldRead() { end(); }
    HeldRead(const HeldRead&) = delete;
    HeldRead& operator=(const HeldRead&) = delete;

    bool reading() const { return reading_; }
    // Ends the read; false when the backstop had ended it already.
    bool end()
    {
        {
            const std::lock_guard<std::mutex> held(lock_);
            ended_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
        return !backstopped_;
    }

private:
    void hold(const std::shared_ptr<SourceGuard>& guard)
    {
        SourceUse use(guard);
        std::unique_lock<std::mutex> held(lock_);
        reading_ = bool(use);
        started_ = true;
        changed_.notify_all();
        backstopped_ = !changed_.wait_for(held, std::chrono::seconds(60), [this] { return ended_; });
    }

    std::mutex lock_;
    std::condition_variable changed_;
    bool started_ = false;
    bool reading_ = false;
    bool ended_ = false;
    bool backstopped_ = false;
    std::thread thread_;
};

}  // namespace guitest
