#pragma once
// Frees reads that wait in the open of a FIFO: each reader waiting there gets
// a writer that closes at once, so that its read ends on an empty file.
// A test that must not wait there arms a releaser before the call: when the
// call does wait, the releaser frees it once its bound has passed, and the
// test fails on `stop()` instead of hanging.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "testkit/backstop.h"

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
        : fifos_(std::move(fifos)), backstop_(bound, [this] { freeAll(); }, std::chrono::milliseconds(10))
    {
    }

    // Ends the releaser; true when it had to free a reader.
    bool stop()
    {
        backstop_.dismiss();
        return freed_;
    }

private:
    // Once the bound has passed, every reader is freed until stopped.
    void freeAll()
    {
        for (const std::string& fifo : fifos_)
            if (freeFifoReader(fifo)) freed_ = true;
    }

    const std::vector<std::string> fifos_;
    bool freed_ = false;  // written on the backstop's thread, read once it was joined
    Backstop backstop_;
};

}  // namespace fixtures
