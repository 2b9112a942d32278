#include "render/platform/threading.h"

#include <chrono>

void Condition::wait(int milliseconds)
{
    // Adopt the caller's lock for the wait and hand it back afterwards.
    std::unique_lock<std::mutex> lock(mutex_.native(), std::adopt_lock);
    if (milliseconds > 0)
        condition_.wait_for(lock, std::chrono::milliseconds(milliseconds));
    else
        condition_.wait(lock);
    lock.release();
}

void Condition::signal()
{
    condition_.notify_one();
}

void Condition::broadcast()
{
    condition_.notify_all();
}
