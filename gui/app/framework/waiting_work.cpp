#include "app/framework/waiting_work.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

struct Running {
    std::mutex lock;
    std::condition_variable ended;
    int count = 0;
};

// Never destroyed: a thread the program did not join may leave its scope
// while the program's statics are already going.
Running& running()
{
    static auto* works = new Running;
    return *works;
}

}  // namespace

WaitingWorkScope::WaitingWorkScope()
{
    Running& works = running();
    const std::lock_guard<std::mutex> held(works.lock);
    ++works.count;
}

WaitingWorkScope::~WaitingWorkScope()
{
    Running& works = running();
    {
        const std::lock_guard<std::mutex> held(works.lock);
        --works.count;
    }
    works.ended.notify_all();
}

bool waitingWorkEnded(int boundMs)
{
    Running& works = running();
    std::unique_lock<std::mutex> held(works.lock);
    return works.ended.wait_for(held, std::chrono::milliseconds(boundMs), [&works] { return works.count == 0; });
}
