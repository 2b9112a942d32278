#include "render/store/run_output.h"

#include <filesystem>
#include <system_error>

#include "job/base/utilities.h"
#include "job/tiling_job.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMostLinks = 40;  // as the system's own path lookup

}  // namespace

std::string madeOutputPath(const std::string& path)
{
    fs::path made(path);
    for (int followed = 0; followed < kMostLinks; ++followed) {
        std::error_code failed;
        if (!fs::is_symlink(fs::symlink_status(made, failed))) break;
        const fs::path target = fs::read_symlink(made, failed);
        if (failed) break;
        made = target.is_absolute() ? target : made.parent_path() / target;
    }
    return made.string();
}

void claimRunOutput(TilingJob& job)
{
    std::string output;
    if (job.outputPath(&output) != 0 || output.empty()) return;
    const std::string made = madeOutputPath(output);
    std::error_code failed;
    const fs::file_status found = fs::symlink_status(made, failed);
    const bool nothing = !fs::exists(found) || (fs::is_directory(found) && isDirectoryEmpty(made));
    job.claimOutput(made, nothing && job.runFlags().resume == 0);
}

int makeOutputFolder(TilingJob& job)
{
    claimRunOutput(job);
    std::string output;
    job.outputPath(&output);
    return makeDirectory(output);
}

void removeRunOutput(const std::string& madePath)
{
    if (madePath.empty()) return;
    std::error_code ignored;
    const bool file = fs::is_regular_file(fs::symlink_status(madePath, ignored));
    fs::remove_all(madePath, ignored);
    if (!file) return;
    for (const char* side : {"-journal", "-wal", "-shm"}) fs::remove(madePath + side, ignored);
}
