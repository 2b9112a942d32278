#pragma once
// A loopback server that holds every request unanswered until released, as
// a stalled network share holds a read: GDAL reads "/vsicurl/" + url() over
// it. Should a test wait in such a read itself, a watchdog releases the
// server after a bound, so that the test fails rather than hangs.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "testkit/loopback_listener.h"

namespace guitest {

class HeldServer {
public:
    HeldServer() = default;
    ~HeldServer() { release(); }
    HeldServer(const HeldServer&) = delete;
    HeldServer& operator=(const HeldServer&) = delete;

    // The address of a file on the server, as GDAL's network reader takes it.
    std::string vsiPath(const std::string& name) const
    {
        return "/vsicurl/http://127.0.0.1:" + std::to_string(listener_.port()) + "/" + name;
    }
    // A request is being held now.
    bool holding() const { return holding_.load() > 0; }
    // Lets every held request end (its connection closes unanswered).
    void release()
    {
        {
            const std::lock_guard<std::mutex> held(lock_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    void hold()
    {
        std::unique_lock<std::mutex> held(lock_);
        ++holding_;
        changed_.wait_for(held, std::chrono::seconds(30), [this] { return released_; });
        --holding_;
    }

    std::mutex lock_;
    std::condition_variable changed_;
    bool released_ = false;
    std::atomic<int> holding_{0};
    // Last: it goes first, joining the handlers once they were released.
    fixtures::LoopbackListener listener_{[this](int) { hold(); }};
};

}  // namespace guitest
