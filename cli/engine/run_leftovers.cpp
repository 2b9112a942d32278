#include "engine/run_leftovers.h"

#include <climits>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "engine/tiler_console.h"
#include "job/tiling_job.h"

namespace {

// Plain arrays: the bound's thread may read them while the process exits.
struct Leftovers {
    bool outputIsRuns = false;
    bool settled = false;  // the run has dealt with its output and said so
    bool keepUnfinished = false;
    char output[PATH_MAX] = {};
    char folder[PATH_MAX] = {};
};

std::mutex leftoversMutex;
Leftovers leftovers;

// False when the path does not fit (it is then not removed).
bool copyPath(char (&to)[PATH_MAX], const std::string& from)
{
    if (from.size() >= sizeof to) return false;
    from.copy(to, from.size());
    to[from.size()] = '\0';
    return true;
}

void removePath(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// An output file loses its SQLite side files with it: a journal left beside
// a later store of the same name would be played back into that store.
void removeOutput(const std::string& output)
{
    std::error_code ignored;
    const bool file = std::filesystem::is_regular_file(output, ignored);
    removePath(output);
    if (!file) return;
    for (const char* side : {"-journal", "-wal", "-shm"}) removePath(output + side);
}

}  // namespace

void followRunLeftovers(const TilingJob& job, int stage)
{
    const std::lock_guard<std::mutex> held(leftoversMutex);
    if (stage == kStageFinished) {
        leftovers.settled = true;
        return;
    }
    const std::string& folder = job.temporaryFolder();
    if (folder.empty() || !copyPath(leftovers.folder, folder)) return;
    std::string output;
    leftovers.outputIsRuns = job.outputPath(&output) == 0 && !output.empty() && copyPath(leftovers.output, output);
    leftovers.keepUnfinished = job.runFlags().keepUnfinished != 0;
}

void removeRunLeftovers(int)
{
    const std::lock_guard<std::mutex> held(leftoversMutex);
    if (leftovers.folder[0]) removePath(leftovers.folder);
    if (leftovers.settled) return;
    const std::string output = leftovers.outputIsRuns ? leftovers.output : "";
    if (!output.empty() && !leftovers.keepUnfinished) removeOutput(output);
    printCancellation(output, leftovers.keepUnfinished);
}
