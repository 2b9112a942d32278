#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "testkit/backstop.h"
#include "testkit/program_run.h"

namespace {

const std::string kProbe = VELMORA_SIGNAL_BOUND_PROBE_PATH;

using fixtures::StartedProgram;

// The last processor this test may run on.
int lastProcessor()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
    int last = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) last = cpu;
    return last;
}

struct BoundRecord {
    long long heldMs = -1;    // from the signal to the end
    long long waitedMs = -1;  // of it not counted: the threads waited for a processor
};

BoundRecord boundRecordIn(const std::string& output)
{
    static const std::regex line(R"(bound: armed at (\d+) ms, ended at (\d+) ms, (\d+) ms of it waiting for a processor)");
    std::smatch found;
    if (!std::regex_search(output, found, line)) return {};
    return {std::stoll(found[2]) - std::stoll(found[1]), std::stoll(found[3])};
}

// The bound counts the time the process had to end. Held for good, it is
// ended 10 s after the signal. Kept waiting for a processor by other
// processes (three that turn for good on the one processor it keeps to), it
// goes on past 10 s and ends by itself; kept waiting so for good, it is
// still ended 60 s after the signal.
TEST(SignalBound, CountsTheTimeTheProcessHadToEnd)
{
    const std::string cpu = std::to_string(lastProcessor());
    std::vector<std::unique_ptr<StartedProgram>> crowd;
    for (int i = 0; i < 3; ++i) crowd.push_back(std::make_unique<StartedProgram>(kProbe, std::vector<std::string>{"crowd", cpu}));
    const std::chrono::seconds backstop(fixtures::kBackstopMs / 1000);
    for (const auto& program : crowd) ASSERT_TRUE(program->waitForOutput("ready", backstop));

    StartedProgram held(kProbe, {"held"});
    StartedProgram slow(kProbe, {"work", "15", cpu});
    StartedProgram endless(kProbe, {"work", "0", cpu});
    for (StartedProgram* program : {&held, &slow, &endless}) {
        ASSERT_TRUE(program->waitForOutput("ready", backstop));
        program->sendSignal(SIGTERM);
    }
    for (StartedProgram* program : {&held, &slow, &endless}) {
        const bool ended = program->waitForEnd(backstop);
        if (!ended) program->sendSignal(SIGKILL);
        EXPECT_TRUE(ended);
    }
    crowd.clear();

    const fixtures::ProgramResult heldResult = held.finish();
    EXPECT_EQ(heldResult.status, 128 + SIGTERM) << heldResult.output;
    const BoundRecord heldRecord = boundRecordIn(heldResult.output);
    const long long heldCounted = heldRecord.heldMs - heldRecord.waitedMs;
    EXPECT_GE(heldCounted, 10000) << heldResult.output;
    EXPECT_LT(heldCounted, 15000) << heldResult.output;

    const fixtures::ProgramResult slowResult = slow.finish();
    EXPECT_EQ(slowResult.status, 0) << slowResult.output;
    EXPECT_NE(slowResult.output.find("ended by itself"), std::string::npos) << slowResult.output;

    const fixtures::ProgramResult endlessResult = endless.finish();
    EXPECT_EQ(endlessResult.status, 128 + SIGTERM) << endlessResult.output;
    const BoundRecord endlessRecord = boundRecordIn(endlessResult.output);
    EXPECT_GE(endlessRecord.heldMs, 60000) << endlessResult.output;
    EXPECT_LT(endlessRecord.heldMs, 75000) << endlessResult.output;
    EXPECT_LT(endlessRecord.heldMs - endlessRecord.waitedMs, 10000) << endlessResult.output;
}

}  // namespace
