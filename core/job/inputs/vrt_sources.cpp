#include "job/inputs/vrt_sources.h"

#include <cpl_conv.h>
#include <cpl_minixml.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "job/base/bounded_file.h"
#include "render/platform/platform.h"

namespace {

// The part of a file GDAL looks at to recognise a VRT.
constexpr size_t kHeaderBytes = 1024;
constexpr std::string_view kVrtRoot = "<VRTDataset";
constexpr std::string_view kVrtScheme = "vrt://";

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

struct XmlDeleter {
    void operator()(CPLXMLNode* node) const { CPLDestroyXMLNode(node); }
};

bool isSourceElement(const CPLXMLNode& node)
{
    return node.eType == CXT_Element &&
           (std::strcmp(node.pszValue, "SourceFilename") == 0 || std::strcmp(node.pszValue, "SourceDataset") == 0);
}

void addSource(const CPLXMLNode& node, const std::string& folder, VrtSources& sources)
{
    const std::string name = CPLGetXMLValue(&node, nullptr, "");
    if (name.empty()) return;
    if (name.compare(0, kVrtRoot.size(), kVrtRoot) == 0) {
        sources.inlineVrts.push_back(name);
        return;
    }
    const std::string file = fileOfSourceName(name);
    const bool relative = CPLTestBool(CPLGetXMLValue(&node, "relativeToVRT", "0"));
    sources.files.push_back(relative ? std::string(CPLProjectRelativeFilename(folder.c_str(), file.c_str())) : file);
}

void collectSources(const CPLXMLNode* node, const std::string& folder, VrtSources& sources)
{
    for (; node; node = node->psNext) {
        if (isSourceElement(*node)) addSource(*node, folder, sources);
        else if (node->eType == CXT_Element) collectSources(node->psChild, folder, sources);
    }
}

}  // namespace

bool isVrtFile(const std::string& path)
{
    // Opened without waiting: a FIFO or a device holds no one, and only a
    // regular file is read.
    FileFacts facts;
    const std::unique_ptr<FILE, FileCloser> file(openForReadingUtf8(path, &facts));
    if (!file || !facts.regular) return false;
    char header[kHeaderBytes];
    const size_t read = std::fread(header, 1, sizeof header, file.get());
    return std::string_view(header, read).find(kVrtRoot) != std::string_view::npos;
}

std::string fileOfSourceName(const std::string& name)
{
    if (name.size() < kVrtScheme.size() || !EQUALN(name.c_str(), kVrtScheme.data(), kVrtScheme.size())) return name;
    const std::string rest = name.substr(kVrtScheme.size());
    return rest.substr(0, rest.find('?'));
}

VrtSources vrtSourcesOfText(const std::string& xml, const std::string& folder)
{
    VrtSources sources;
    const std::unique_ptr<CPLXMLNode, XmlDeleter> tree(CPLParseXMLString(xml.c_str()));
    collectSources(tree.get(), folder, sources);
    return sources;
}

int readVrtSources(const std::string& path, VrtSources* sources, ErrorInfo* error)
{
    std::string xml;
    if (readBoundedFile(path, FileBound{kVrtByteLimit, 16}, &xml, error) != 0) return -1;
    *sources = vrtSourcesOfText(xml, CPLGetPath(path.c_str()));
    return 0;
}
