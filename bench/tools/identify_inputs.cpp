// velmora-identify-inputs: what the job record's input identities cost.
//
// usage: velmora-identify-inputs PATH...
//
// For each raster input, works out the identity a resumable run keeps for it
// (render/describe/input_identity.h) as the run does: the content hash of
// every file of the dataset, then the hash of its two ends. Prints one line
// per input:
//   <path> bytes <n> content_s <seconds> MiB/s <rate> ends_s <seconds>
// Run it twice to see the figure with the files in the page cache; drop the
// cache between runs (as root: sync; echo 3 > /proc/sys/vm/drop_caches) for
// the figure from disk.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "job/tiling_job.h"
#include "render/describe/input_identity.h"

namespace {

double secondsOf(const auto& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int count, char** arguments)
{
    if (count < 2) {
        std::fprintf(stderr, "usage: velmora-identify-inputs PATH...\n");
        return 2;
    }
    initGdalEnvironment();
    for (int i = 1; i < count; ++i) {
        const std::string path = arguments[i];
        std::error_code failed;
        const auto bytes = std::filesystem::file_size(path, failed);
        if (failed) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), failed.message().c_str());
            return 1;
        }
        const double content = secondsOf([&] { inputContentIdentity(path, false); });
        const double ends = secondsOf([&] { inputEndsIdentity(path); });
        const double mebibytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
        std::printf("%s bytes %ju content_s %.3f MiB/s %.0f ends_s %.4f\n", path.c_str(),
                    static_cast<uintmax_t>(bytes), content, content > 0 ? mebibytes / content : 0.0, ends);
    }
    return 0;
}
