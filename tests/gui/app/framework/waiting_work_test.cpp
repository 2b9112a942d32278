// Quitting asks how long work that may wait for good still runs: the answer
// comes as soon as the last such work ends, not at the end of the bound.

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/framework/waiting_work.h"

namespace {

// The scheduler state of one of this process's threads ('R', 'S', ...).
char threadState(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    // "tid (name) state ...": the name may hold blanks and parentheses.
    const size_t nameEnd = line.rfind(')');
    return nameEnd == std::string::npos || nameEnd + 2 >= line.size() ? '?' : line[nameEnd + 2];
}

TEST(WaitingWork, TheAnswerComesAsSoonAsTheLastWorkEnds)
{
    ASSERT_TRUE(waitingWorkEnded(0));
    auto work = std::make_optional<WaitingWorkScope>();
    constexpr int kAskersBoundMs = 60000;
    std::atomic<pid_t> asker{0};
    std::promise<bool> answer;
    std::future<bool> answered = answer.get_future();
    std::thread asking([&] {
        EXPECT_FALSE(waitingWorkEnded(0));  // also settles what a first call sets up
        asker = static_cast<pid_t>(::syscall(SYS_gettid));
        answer.set_value(waitingWorkEnded(kAskersBoundMs));
    });
    // Past its thread id the asker does nothing but ask: asleep, it waits
    // for the work to end.
    while ((asker == 0 || threadState(asker) != 'S') &&
           answered.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        std::this_thread::yield();
    }
    work.reset();
    // Half the asker's bound: an answer only at its bound fails here.
    const auto status = answered.wait_for(std::chrono::milliseconds(kAskersBoundMs / 2));
    EXPECT_EQ(status, std::future_status::ready) << "the asker sat out its bound";
    asking.join();
    if (status == std::future_status::ready) {
        EXPECT_TRUE(answered.get());
    }
}

}  // namespace
