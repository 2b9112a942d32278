#pragma once
// A generous backstop for a test whose call must not wait for good: unless
// dismissed first, it runs an action once its bound has passed (releasing
// what the call waits for), so that the call ends and the test fails on what
// it returns, or on `dismiss()`, rather than hanging.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace fixtures {

// How long a test's wait for an event may run before the test gives up on
// it: far past what the event takes on a machine at load 40, so that only a
// hang reaches it. The wait itself ends on the event.
inline constexpr int kBackstopMs = 120000;

class Backstop {
public:
    // With `every`, the action runs again at that interval once the bound has
    // passed, until dismissed (for a wait that may begin again after it was
    // released).
    Backstop(std::chrono::milliseconds bound, std::function<void()> release,
             std::chrono::milliseconds every = std::chrono::milliseconds::zero())
        : thread_([this, bound, every, release = std::move(release)] {
              std::unique_lock<std::mutex> held(mutex_);
              if (dismissed_.wait_for(held, bound, [this] { return done_; })) return;
              fired_ = true;
              do release();
              while (every > std::chrono::milliseconds::zero()
                     && !dismissed_.wait_for(held, every, [this] { return done_; }));
          })
    {
    }
    ~Backstop() { dismiss(); }
    Backstop(const Backstop&) = delete;
    Backstop& operator=(const Backstop&) = delete;

    // Ends the backstop; true when it had to run its action.
    bool dismiss()
    {
        {
            const std::lock_guard<std::mutex> held(mutex_);
            done_ = true;
        }
        dismissed_.notify_all();
        if (thread_.joinable()) thread_.join();
        return fired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable dismissed_;
    bool done_ = false;
    bool fired_ = false;
    std::thread thread_;
};

}  // namespace fixtures
