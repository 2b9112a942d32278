#include "test_hold.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "job/tiling_job.h"

namespace {

struct HoldPoint {
    bool atFinished = false;
    std::string gate;
    std::atomic<bool> made{false};
};

void holdAtGate(const std::string& gate)
{
    struct stat facts;
    bool marked = false;
    while (::stat(gate.c_str(), &facts) == 0) {
        if (!marked) {
            if (FILE* mark = std::fopen((gate + ".reached").c_str(), "w")) std::fclose(mark);
            marked = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

void installTestHold(TilingJob& job)
{
    const char* setting = std::getenv("VELMORA_ENGINE_TEST_HOLD");
    const char* colon = setting ? std::strchr(setting, ':') : nullptr;
    if (!colon) return;
    auto point = std::make_shared<HoldPoint>();
    const std::string where(setting, colon);
    point->atFinished = where == "finished";
    point->gate = colon + 1;
    if (!point->atFinished && where != "made") return;
    job.setRunMadeCallback([point, told = job.runMadeCallback()](const RunMade& made) {
        if (told) told(made);
        if (made.kind == RunMade::kOutput) point->made = true;
    });
    job.setCancelCallback([point, asked = job.cancelCallback()] {
        if (!point->atFinished && point->made) holdAtGate(point->gate);
        return asked ? asked() : 0;
    });
    job.setProgressCallback([point, reported = job.progressCallback()](int stage, double done, double total) {
        if (reported) reported(stage, done, total);
        if (point->atFinished && stage == kStageFinished) holdAtGate(point->gate);
    });
}
