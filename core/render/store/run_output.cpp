/*
 * Decides whether the place of the output belongs to the run, and later removes what the run put
 * there. claimRunOutput follows links to the made path, looks at what stands there and hands the
 * job that path with two flags: owned, and found as a folder. removeRunOutput works from the path
 * and the folder flag alone. Temporary run folders are told by kRunFolderPrefix on both sides.
 */
#include "render/store/run_output.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "job/base/utilities.h"
#include "job/tiling_job.h"
#include "render/platform/owned_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMostLinks = 40;  // as the system's own path lookup

// Whether the folder holds nothing, or nothing but `own` (the run's
// temporary folder, any name of it).
bool holdsNothingBut(const fs::path& folder, const std::string& own)
{
    std::error_code failed;
    for (fs::directory_iterator entry(folder, failed), end; !failed && entry != end; entry.increment(failed)) {
        // The comparison is by file identity, not by spelling, so two different paths to the same
        // folder match. An entry that cannot be compared counts as foreign.
        std::error_code unlike;
        if (own.empty() || !fs::equivalent(entry->path(), own, unlike)) return false;
    }
    // A listing that broke off proves nothing, so the folder then counts as not empty and is not
    // claimed as the run's own.
    return !failed;
}

// What a run put in a folder it found empty: all it holds but the
// temporary folders of runs, this one's and any other's sharing the folder
// as their work folder.
std::vector<fs::path> runMadeEntries(const std::string& folder)
{
    std::vector<fs::path> made;
    std::error_code failed;
    for (fs::directory_iterator entry(folder, failed), end; !failed && entry != end; entry.increment(failed)) {
        // The paths are gathered first and removed by the caller afterwards, so the folder does
        // not change under the iterator.
        if (!entry->path().filename().string().starts_with(kRunFolderPrefix)) made.push_back(entry->path());
    }
    return made;
}

}  // namespace

std::string madeOutputPath(const std::string& path)
{
    fs::path made(path);
    // The bound ends a circle of links such as a -> b -> a.
    for (int followed = 0; followed < kMostLinks; ++followed) {
        std::error_code failed;
        if (!fs::is_symlink(fs::symlink_status(made, failed))) break;
        const fs::path target = fs::read_symlink(made, failed);
        if (failed) break;
        // A link /data/out holding "../disk/t" gives /data/../disk/t, whatever the current folder
        // is.
        made = target.is_absolute() ? target : made.parent_path() / target;
    }
    return made.string();
}

bool isEmptyOutputFolder(const std::string& folder)
{
    return holdsOnlyAbandonedFolders(folder, kRunFolderPrefix);
}

void claimRunOutput(TilingJob& job)
{
    std::string output;
    if (job.outputPath(&output) != 0 || output.empty()) return;
    const std::string made = madeOutputPath(output);
    std::error_code failed;
    const fs::file_status found = fs::symlink_status(made, failed);
    const bool foundFolder = fs::is_directory(found);
    // This goes before the emptiness test; leftovers of killed runs would otherwise make the
    // folder count as filled.
    if (foundFolder) removeAbandonedFolders(made, kRunFolderPrefix);
    const bool nothing = !fs::exists(found) || (foundFolder && holdsNothingBut(made, job.temporaryFolder()));
    job.claimOutput(made, nothing && job.runFlags().resume == 0, foundFolder);
}

int makeOutputFolder(TilingJob& job)
{
    claimRunOutput(job);
    std::string output;
    job.outputPath(&output);
    return makeDirectory(output);
}

void removeRunOutput(const std::string& madePath, bool foundFolder)
{
    if (madePath.empty()) return;
    std::error_code ignored;
    if (foundFolder) {
        for (const fs::path& made : runMadeEntries(madePath)) fs::remove_all(made, ignored);
        return;
    }
    // The type is read before the removal, since afterwards nothing is left to tell a file from a
    // folder.
    const bool file = fs::is_regular_file(fs::symlink_status(madePath, ignored));
    fs::remove_all(madePath, ignored);
    if (!file) return;
    for (const char* side : {"-journal", "-wal", "-shm"}) fs::remove(madePath + side, ignored);
}
