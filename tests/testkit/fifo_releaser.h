#pragma once
// Frees reads that wait in the open of a FIFO: each reader waiting there gets
// a writer that closes at once, so that its read ends on an empty file.
// A test that must not wait there arms a releaser before the call: when the
// call does wait, the releaser frees it once its bound has passed, and the
// test fails on `stop()` instead of hanging.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fixtures {

// True when a reader waited in the open of the FIFO and was freed.
inline bool freeFifoReader(const std::string& fifo)
{
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) return false;
    ::close(writer);
    return true;
}

class FifoReleaser {
public:
    FifoReleaser(std::vector<std::string> fifos, std::chrono::milliseconds bound)
        : fifos_(std::move(fifos)), thread_([this, bound] { run(bound); })
    {
    }
    ~FifoReleaser() { stop(); }
    FifoReleaser(const FifoReleaser&) = delete;
    FifoReleaser& operator=(const FifoReleaser&) = delete;

    // Ends the releaser; true when it had to free a reader.
    bool stop()
    {
        {
            const std::lock_guard<std::mutex> held(lock_);
            stopped_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
        return freed_;
    }

private:
    void run(std::chrono::milliseconds bound)
    {
        std::unique_lock<std::mutex> held(lock_);
        if (changed_.wait_for(held, bound, [this] { return stopped_; })) return;
        // The bound has passed: free every reader until stopped.
        while (!changed_.wait_for(held, std::chrono::milliseconds(10), [this] { return stopped_; })) {
            for (const std::string& fifo : fifos_)
                if (freeFifoReader(fifo)) freed_ = true;
        }
    }

    const std::vector<std::string> fifos_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool stopped_ = false;
    bool freed_ = false;
    std::thread thread_;
};

}  // namespace fixtures
