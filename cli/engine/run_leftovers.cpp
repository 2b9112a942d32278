#include "engine/run_leftovers.h"

#include <climits>
#include <filesystem>
#include <mutex>
#include <string>

#include "engine/tiler_console.h"
#include "job/tiling_job.h"
#include "render/store/run_output.h"

namespace {

// Plain arrays: the bound's thread may read them while the process exits.
struct Leftovers {
    bool keepUnfinished = false;
    bool resumed = false;       // an output there is the run's to resume
    char named[PATH_MAX] = {};  // the output as the command line names it
    bool outputMade = false;    // the run claimed its output at `made`
    bool outputOwned = false;
    bool outputFoundFolder = false;  // only what the run made in it goes
    char made[PATH_MAX] = {};
    bool settled = false;  // the run has dealt with its output and said so
    char folder[PATH_MAX] = {};
};

std::mutex leftoversMutex;
Leftovers leftovers;

// An empty path when it does not fit (it is then not removed).
void copyPath(char (&to)[PATH_MAX], const std::string& from)
{
    const size_t length = from.size() < sizeof to ? from.size() : 0;
    from.copy(to, length);
    to[length] = '\0';
}

}  // namespace

void followRunLeftovers(const TilingJob& job)
{
    std::string output;
    if (job.outputPath(&output) != 0) output.clear();
    const std::lock_guard<std::mutex> held(leftoversMutex);
    copyPath(leftovers.named, output);
    leftovers.keepUnfinished = job.runFlags().keepUnfinished != 0;
    leftovers.resumed = job.runFlags().resume != 0;
}

void recordRunMade(const RunMade& made)
{
    const std::lock_guard<std::mutex> held(leftoversMutex);
    switch (made.kind) {
    case RunMade::kTemporaryFolder: copyPath(leftovers.folder, made.path); break;
    case RunMade::kTemporaryFolderGone: leftovers.folder[0] = '\0'; break;
    case RunMade::kOutput:
        copyPath(leftovers.made, made.path);
        leftovers.outputMade = leftovers.made[0] != '\0';
        leftovers.outputOwned = made.owned;
        leftovers.outputFoundFolder = made.foundFolder;
        break;
    case RunMade::kOutputSettled: leftovers.settled = true; break;
    }
}

void settleRunLeftovers()
{
    const std::lock_guard<std::mutex> held(leftoversMutex);
    leftovers.settled = true;
}

void removeRunLeftovers(int)
{
    const std::lock_guard<std::mutex> held(leftoversMutex);
    if (leftovers.folder[0]) {
        std::error_code ignored;
        std::filesystem::remove_all(leftovers.folder, ignored);
    }
    if (leftovers.settled) return;
    const bool removed = leftovers.outputMade && leftovers.outputOwned && !leftovers.keepUnfinished;
    if (removed) removeRunOutput(leftovers.made, leftovers.outputFoundFolder);
    // An output found there (resumed) stays whatever the flag says.
    const bool kept = !removed && (leftovers.keepUnfinished || leftovers.outputMade);
    printCancellation(leftovers.named, leftovers.outputMade || leftovers.resumed, kept);
}
