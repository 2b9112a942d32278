/*
 * The two callbacks share one heap-held state: progress records the detail being merged, and each
 * cancel check reads it to decide when to stop.
 */
#include "test_pause.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/interrupts.h"
#include "job/tiling_job.h"
#include "merge/merger_console.h"

namespace {

struct PausePoint {
    int detail = 0;
    int checks = 0;
    std::atomic<int> stage{0};
    std::atomic<int> counted{0};
};

}  // namespace

void installTestPause(TilingJob& job, MergerProgressPrinter& printer)
{
    const char* setting = std::getenv("VELMORA_MERGE_TEST_PAUSE");
    if (!setting) return;
    auto point = std::make_shared<PausePoint>();
    if (std::sscanf(setting, "%d:%d", &point->detail, &point->checks) != 2) return;
    job.setProgressCallback([point, &printer](int stage, double done, double total) {
        point->stage = stage;
        printer.printMergerProgress(stage, done, total);
    });
    job.setCancelCallback([point] {
        // Checks count only once the detail is reached: with "2:12" eleven pass and the twelfth
        // stops. The equality makes it stop once.
        if (point->stage >= point->detail && ++point->counted == point->checks) std::raise(SIGSTOP);
        return interruptRequested() ? 1 : 0;  // a test may interrupt it while it stands still
    });
}
