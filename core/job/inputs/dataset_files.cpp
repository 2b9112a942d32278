#include "job/inputs/dataset_files.h"

#include <cpl_string.h>

#include <set>
#include <string>
#include <vector>

#include "job/base/waiting_files.h"
#include "job/inputs/virtual_files.h"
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

// A name GDAL's MEM driver would take for a raster at the address it
// gives ("MEM:::DATAPOINTER=..."); the programs never open one.
bool namesMemoryAddress(const std::string& name)
{
    constexpr char kPrefix[] = "MEM:::";
    return EQUALN(name.c_str(), kPrefix, sizeof(kPrefix) - 1);
}

// The files on disk the names read: a name through GDAL's virtual file
// systems reads the archive it lies in.
std::vector<std::string> diskFilesOf(const std::vector<std::string>& files)
{
    std::vector<std::string> disk;
    disk.reserve(files.size());
    for (const std::string& file : files) {
        const VirtualName place = virtualNameOf(file);
        if (!place.isVirtual) disk.push_back(file);
        else if (!place.diskFile.empty()) disk.push_back(place.diskFile);
    }
    return disk;
}

}  // namespace

int DatasetFilesLook::beforeOpening(const std::string& path, bool checked)
{
    if (checked) checked_.insert(path);
    return lookAt({path}, 0);
}

int DatasetFilesLook::afterOpening(GDALDataset& dataset)
{
    // The dataset's own file was looked at before: GDAL's list looks at
    // every source, and a source in an archive that is a FIFO would hold
    // that look for good.
    seen_.insert(dataset.GetDescription());
    return lookAt(filesOf(dataset), 0);
}

int DatasetFilesLook::lookAt(const std::vector<std::string>& files, int level)
{
    for (const std::string& file : files) {
        if (!namesMemoryAddress(file)) continue;
        setError(error_, 1, 18, file);
        return -1;
    }
    // Special files first: nothing below opens one, nor an archive that is
    // one.
    if (const std::string waiting = waitingFileAmong(diskFilesOf(files)); !waiting.empty()) {
        setError(error_, 1, 13, waiting);
        return -1;
    }
    for (const std::string& file : files) {
        if (!seen_.insert(file).second) continue;
        if (const VirtualName place = virtualNameOf(file); place.isVirtual && !place.readable) continue;
        if (ask(file) != 0) return -1;
        if (!isVrtFile(file)) continue;
        if (level > kNestedDepth) {
            setError(error_, 1, 17, file, kNestedDepth);
            return -1;
        }
        VrtSources sources;
        if (readVrtSources(file, &sources, error_) != 0 || lookInto(sources, level + 1) != 0) return -1;
    }
    return 0;
}

int DatasetFilesLook::lookInto(const VrtSources& sources, int level)
{
    if (lookAt(sources.files, level) != 0) return -1;
    for (const InlineVrt& inlined : sources.inlineVrts) {
        if (level > kNestedDepth) {
            setError(error_, 1, 17, inlined.xml.substr(0, 64), kNestedDepth);
            return -1;
        }
        if (lookInto(vrtSourcesOfText(inlined.xml, inlined.folder), level + 1) != 0) return -1;
    }
    return 0;
}

// The check of the file, and of the archive on disk it lies in, as of any
// file.
int DatasetFilesLook::ask(const std::string& file)
{
    if (!check_) return 0;
    const std::string disk = virtualNameOf(file).diskFile;
    for (const std::string& name : {disk, file}) {
        if (name.empty() || !checked_.insert(name).second) continue;
        if (check_(name, error_) != 0) return -1;
    }
    return 0;
}

int refuseWaitingDatasetFiles(GDALDataset& dataset, ErrorInfo* error)
{
    DatasetFilesLook look(installedInputCheck(), error);
    if (look.beforeOpening(dataset.GetDescription(), true) != 0) return -1;
    return look.afterOpening(dataset);
}

int refuseFilesBeforeOpening(const std::string& path, const InputCheck& check, ErrorInfo* error)
{
    return DatasetFilesLook(check, error).beforeOpening(path, false);
}
