#include "job/inputs/dataset_files.h"

#include <cpl_string.h>

#include <set>
#include <string>
#include <vector>

#include "job/base/waiting_files.h"

namespace {

// Deeper chains of VRTs are not read by anyone in practice.
constexpr int kNestedDepth = 8;

std::vector<std::string> filesOf(GDALDataset& dataset)
{
    const CPLStringList listed(dataset.GetFileList());
    std::vector<std::string> files;
    for (int i = 0; i < listed.size(); ++i) files.emplace_back(listed[i]);
    return files;
}

bool namesVrt(const std::string& path)
{
    return path.size() > 4 && EQUAL(path.c_str() + path.size() - 4, ".vrt");
}

// `seen` holds the VRTs already looked into, so that one listed by many (or
// by itself) is opened once.
std::string waitingFileRead(GDALDataset& dataset, std::set<std::string>& seen, int depth)
{
    const std::vector<std::string> files = filesOf(dataset);
    std::string waiting = waitingFileAmong(files);
    if (!waiting.empty() || depth == 0) return waiting;
    for (const std::string& file : files) {
        if (!namesVrt(file) || !seen.insert(file).second) continue;
        const GDALDatasetUniquePtr nested(GDALDataset::Open(file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        if (nested) waiting = waitingFileRead(*nested, seen, depth - 1);
        if (!waiting.empty()) return waiting;
    }
    return {};
}

}  // namespace

int refuseWaitingDatasetFiles(GDALDataset& dataset, ErrorInfo* error)
{
    std::set<std::string> seen{dataset.GetDescription()};
    const std::string waiting = waitingFileRead(dataset, seen, kNestedDepth);
    if (waiting.empty()) return 0;
    setError(error, 1, 13, waiting);
    return -1;
}
