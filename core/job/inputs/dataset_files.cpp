#include "job/inputs/dataset_files.h"

#include <cpl_string.h>

#include <set>
#include <string>
#include <vector>

#include "job/base/waiting_files.h"
#include "job/inputs/vrt_sources.h"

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

// The look through a dataset's files and the VRTs among them, level by
// level: the input's own VRT is level 0. `seen_` holds the files already
// looked at, so that one listed by many (or a VRT by itself) is read once.
class NestedLook {
public:
    explicit NestedLook(ErrorInfo* error) : error_(error) {}

    // 0, or -1 with the error naming the file.
    int lookAt(const std::vector<std::string>& files, int level)
    {
        // Special files first: nothing below opens one.
        if (const std::string waiting = waitingFileAmong(files); !waiting.empty()) {
            setError(error_, 1, 13, waiting);
            return -1;
        }
        for (const std::string& file : files) {
            if (!seen_.insert(file).second || !isVrtFile(file)) continue;
            if (level > kNestedDepth) {
                setError(error_, 1, 17, file, kNestedDepth);
                return -1;
            }
            VrtSources sources;
            if (readVrtSources(file, &sources, error_) != 0 || lookInto(sources, level + 1) != 0) return -1;
        }
        return 0;
    }

private:
    int lookInto(const VrtSources& sources, int level)
    {
        if (lookAt(sources.files, level) != 0) return -1;
        for (const std::string& xml : sources.inlineVrts) {
            if (level > kNestedDepth) {
                setError(error_, 1, 17, xml.substr(0, 64), kNestedDepth);
                return -1;
            }
            if (lookInto(vrtSourcesOfText(xml, ""), level + 1) != 0) return -1;
        }
        return 0;
    }

    ErrorInfo* error_;
    std::set<std::string> seen_;
};

}  // namespace

int refuseWaitingDatasetFiles(GDALDataset& dataset, ErrorInfo* error)
{
    return NestedLook(error).lookAt(filesOf(dataset), 0);
}
