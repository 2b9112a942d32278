#include "job/inputs/vrt_sources.h"

#include <cpl_conv.h>
#include <cpl_minixml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "job/base/bounded_file.h"
#include "job/inputs/virtual_files.h"
#include "render/platform/platform.h"

namespace {

// The part of a file GDAL looks at to recognise a VRT.
constexpr size_t kHeaderBytes = 1024;
constexpr std::string_view kVrtRoot = "<VRTDataset";
constexpr std::string_view kVrtScheme = "vrt://";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

struct XmlDeleter {
    void operator()(CPLXMLNode* node) const { CPLDestroyXMLNode(node); }
};

// GDAL finds these elements in any case.
bool isSourceElement(const CPLXMLNode& node)
{
    return node.eType == CXT_Element && (EQUAL(node.pszValue, "SourceFilename") || EQUAL(node.pszValue, "SourceDataset"));
}

// The sources of a band (in a mask band too), which pass their VRT's folder
// on to a VRT given inline as their name; an overview, a pansharpening band
// and a warped VRT's dataset do not.
bool passesFolderOn(const char* element)
{
    if (!element) return false;
    for (const char* source : {"SimpleSource", "ComplexSource", "AveragedSource", "KernelFilteredSource"})
        if (std::strcmp(element, source) == 0) return true;
    return false;
}

// GDAL reads relativeToVRT as a whole number (atoi): "1", " 1" and "2" are
// relative; "true", "yes" and an absent attribute are not, and such a name
// is opened as given, from the working folder.
bool isRelativeToVrt(const CPLXMLNode& node) { return std::atoi(CPLGetXMLValue(&node, "relativeToVRT", "0")) != 0; }

void addSource(const CPLXMLNode& node, const char* element, const std::string& folder, VrtSources& sources)
{
    const std::string name = CPLGetXMLValue(&node, nullptr, "");
    if (name.empty()) return;
    // GDAL takes any name holding the root for a VRT given inline.
    if (name.find(kVrtRoot) != std::string::npos) {
        sources.inlineVrts.push_back({name, passesFolderOn(element) ? folder : std::string()});
        return;
    }
    // The whole name is made relative, as GDAL does: one holding "://" (a
    // "vrt://" name) is no relative name to it and stays as it is.
    const std::string opened =
        isRelativeToVrt(node) ? std::string(CPLProjectRelativeFilename(folder.c_str(), name.c_str())) : name;
    sources.files.push_back(fileOfSourceName(opened));
}

void collectSources(const CPLXMLNode* node, const char* element, const std::string& folder, VrtSources& sources)
{
    for (; node; node = node->psNext) {
        if (isSourceElement(*node)) addSource(*node, element, folder, sources);
        else if (node->eType == CXT_Element) collectSources(node->psChild, node->pszValue, folder, sources);
    }
}

// Where the XML's first element starts, past a byte-order mark, white
// space, the XML declaration, processing instructions, comments and a
// document type; none when the text ends before it is known.
std::optional<size_t> prologueEnd(std::string_view text)
{
    size_t at = text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0 ? kByteOrderMark.size() : 0;
    for (;;) {
        at = text.find_first_not_of(" \t\r\n", at);
        if (at == std::string_view::npos) return std::nullopt;
        std::string_view close;
        if (text.compare(at, 4, "<!--") == 0) close = "-->";
        else if (text.compare(at, 2, "<?") == 0) close = "?>";
        else if (text.compare(at, 9, "<!DOCTYPE") == 0) close = ">";
        else return at;
        const size_t end = text.find(close, at + 2);
        if (end == std::string_view::npos) return std::nullopt;
        at = end + close.size();
    }
}

// Whether a file whose first bytes `readHead(count)` gives is a VRT: the
// root within the part GDAL looks at, as its VRT driver recognises one, or
// as the first element after any prologue, however long (GDAL may look
// further when another driver asked for more of the file).
bool holdsVrtRoot(const std::function<std::string(size_t count)>& readHead)
{
    size_t wanted = kHeaderBytes;
    std::string head = readHead(wanted);
    if (head.find(kVrtRoot) != std::string::npos) return true;
    for (;;) {
        const std::optional<size_t> start = prologueEnd(head);
        const bool whole = head.size() < wanted;
        if (start && (whole || *start + kVrtRoot.size() <= head.size()))
            return head.compare(*start, kVrtRoot.size(), kVrtRoot) == 0;
        if (whole || wanted >= kVrtByteLimit) return false;
        wanted = static_cast<size_t>(std::min<unsigned long long>(wanted * 16ull, kVrtByteLimit));
        head = readHead(wanted);
    }
}

}  // namespace

bool isVrtFile(const std::string& path)
{
    if (const VirtualName place = virtualNameOf(path); place.isVirtual) {
        return place.readable && holdsVrtRoot([&](size_t count) { return readVirtualHead(path, count); });
    }
    // Opened without waiting: a FIFO or a device holds no one, and only a
    // regular file is read.
    FileFacts facts;
    const std::unique_ptr<FILE, FileCloser> file(openForReadingUtf8(path, &facts));
    if (!file || !facts.regular) return false;
    return holdsVrtRoot([&](size_t count) {
        std::string head(count, '\0');
        std::rewind(file.get());
        head.resize(std::fread(head.data(), 1, count, file.get()));
        return head;
    });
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
    const size_t start = xml.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0 ? kByteOrderMark.size() : 0;
    const std::unique_ptr<CPLXMLNode, XmlDeleter> tree(CPLParseXMLString(xml.c_str() + start));
    collectSources(tree.get(), nullptr, folder, sources);
    return sources;
}

int readVrtSources(const std::string& path, VrtSources* sources, ErrorInfo* error)
{
    std::string xml;
    const FileBound bound{kVrtByteLimit, 16};
    const int read = virtualNameOf(path).isVirtual ? readVirtualFile(path, bound, &xml, error)
                                                   : readBoundedFile(path, bound, &xml, error);
    if (read != 0) return -1;
    *sources = vrtSourcesOfText(xml, CPLGetPath(path.c_str()));
    return 0;
}
