#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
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

cpu_set_t allowedProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) CPU_SET(0, &allowed);
    return allowed;
}

// The first and the last processor this test may run on.
int firstProcessor()
{
    const cpu_set_t allowed = allowedProcessors();
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) return cpu;
    return 0;
}

int lastProcessor()
{
    const cpu_set_t allowed = allowedProcessors();
    int last = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) last = cpu;
    return last;
}

struct BoundRecord {
    long long heldMs = -1;    // from the signal to the end
    long long waitedMs = -1;  // of it not counted: the threads waited for a processor
    long long ranMs = -1;     // processor time the probe's threads had since the signal
};

BoundRecord boundRecordIn(const std::string& output)
{
    static const std::regex line(R"(bound: armed at (\d+) ms, ended at (\d+) ms, (\d+) ms of it waiting for a processor)");
    static const std::regex ran(R"(\nran (\d+) ms\n)");
    std::smatch found;
    if (!std::regex_search(output, found, line)) return {};
    BoundRecord record{std::stoll(found[2]) - std::stoll(found[1]), std::stoll(found[3])};
    if (std::regex_search(output, found, ran)) record.ranMs = std::stoll(found[1]);
    return record;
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

// A process whose threads turn on the processors they have is not kept
// waiting by the machine, be it one thread among many processors or three
// that share the one processor they keep to: held for good, it is ended
// once it has had 10 s. The time not counted is bounded by the kernel's
// account of the probe: a look finds the threads waiting only when one of
// them ran for less than half of the look's time and all of them together
// for less than half of what their processors had to give, so each such
// look's time is less than twice what the rest of the machine took from
// them. On a quiet machine that is next to nothing; on a busy one the end
// may come later, up to the longest time.
TEST(SignalBound, TurningThreadsAreNotTakenAsWaitingForAProcessor)
{
    const cpu_set_t allowed = allowedProcessors();
    const int processors = CPU_COUNT(&allowed);
    const struct {
        const char* what;
        int threads;
        std::string keptTo;  // the processor, or "any"
        int processors;      // those the threads may run on
    } cases[] = {
        {"one thread, on every processor", 1, "any", processors},
        {"three threads, on one processor", 3, std::to_string(firstProcessor()), 1},
    };
    std::vector<std::unique_ptr<StartedProgram>> probes;
    const std::chrono::seconds backstop(fixtures::kBackstopMs / 1000);
    for (const auto& c : cases) {
        probes.push_back(std::make_unique<StartedProgram>(kProbe, std::vector<std::string>{"turn", std::to_string(c.threads), c.keptTo}));
        ASSERT_TRUE(probes.back()->waitForOutput("ready", backstop)) << c.what;
        probes.back()->sendSignal(SIGTERM);
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const bool ended = probes[i]->waitForEnd(backstop);
        if (!ended) probes[i]->sendSignal(SIGKILL);
        const fixtures::ProgramResult result = probes[i]->finish();
        ASSERT_TRUE(ended);
        EXPECT_EQ(result.status, 128 + SIGTERM) << result.output;
        const BoundRecord record = boundRecordIn(result.output);
        ASSERT_GE(record.ranMs, 0) << result.output;
        // It had 10 s, or it was kept waiting until the longest time.
        EXPECT_TRUE(record.heldMs - record.waitedMs >= 10000 || record.heldMs >= 60000) << result.output;
        EXPECT_LT(record.heldMs, 75000) << result.output;
        // What the rest of the machine took from the threads, from the
        // kernel's account; a second for the looks' own edges.
        const long long takenMs = std::min(cases[i].threads, cases[i].processors) * record.heldMs - record.ranMs;
        EXPECT_LE(record.waitedMs, 2 * takenMs + 1000) << result.output;
    }
}

}  // namespace
