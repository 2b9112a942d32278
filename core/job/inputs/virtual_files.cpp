#include "job/inputs/virtual_files.h"

#include <cpl_vsi.h>
#include <sys/stat.h>

#include <array>
#include <memory>
#include <string_view>

namespace {

// Prefixes of names that lie in another file; /vsisubfile/ names it after
// the first comma.
constexpr std::array<std::string_view, 3> kArchivePrefixes = {"/vsizip/", "/vsitar/", "/vsigzip/"};
constexpr std::string_view kSubfilePrefix = "/vsisubfile/";
constexpr std::string_view kMemoryPrefix = "/vsimem/";
constexpr std::string_view kVirtualPrefix = "/vsi";

bool vsiStartsWith(const std::string& text, std::string_view start) { return text.compare(0, start.size(), start) == 0; }

struct VirtualVsiFileCloser {
    void operator()(VSILFILE* file) const { VSIFCloseL(file); }
};
using VirtualVsiFileOwner = std::unique_ptr<VSILFILE, VirtualVsiFileCloser>;

// The name with every archive and part prefix taken off its front; empty
// when a part names no file.
std::string withoutContainerPrefixes(std::string rest)
{
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const std::string_view prefix : kArchivePrefixes) {
            if (!vsiStartsWith(rest, prefix)) continue;
            rest.erase(0, prefix.size());
            stripped = true;
        }
        if (vsiStartsWith(rest, kSubfilePrefix)) {
            const size_t comma = rest.find(',');
            if (comma == std::string::npos) return {};
            rest.erase(0, comma + 1);
            stripped = true;
        }
        // "{archive}/member": the braces hold the archive's name whole.
        if (!rest.empty() && rest.front() == '{') {
            const size_t close = rest.find('}');
            if (close == std::string::npos) return {};
            rest = rest.substr(1, close - 1);
            stripped = true;
        }
    }
    return rest;
}

// The first part of a plain name, cut at a '/', that exists and is no
// folder (links followed, nothing opened); the whole name when none does.
std::string diskFileAtStartOf(const std::string& rest)
{
    for (size_t slash = rest.find('/', 1); slash != std::string::npos; slash = rest.find('/', slash + 1)) {
        const std::string part = rest.substr(0, slash);
        struct stat facts;
        if (::stat(part.c_str(), &facts) == 0 && !S_ISDIR(facts.st_mode)) return part;
    }
    return rest;
}

constexpr int kVsiNatureFlags = VSI_STAT_EXISTS_FLAG | VSI_STAT_NATURE_FLAG;

// Whether a readable virtual name is a regular file.
bool isVirtualRegular(const std::string& name)
{
    VSIStatBufL facts;
    return virtualNameOf(name).readable && VSIStatExL(name.c_str(), &facts, kVsiNatureFlags) == 0 &&
           VSI_ISREG(facts.st_mode);
}

}  // namespace

VirtualName virtualNameOf(const std::string& name)
{
    VirtualName place;
    if (!vsiStartsWith(name, kVirtualPrefix)) return place;
    place.isVirtual = true;
    const std::string rest = withoutContainerPrefixes(name);
    if (rest.empty()) return place;
    if (vsiStartsWith(rest, kMemoryPrefix)) {
        place.readable = true;
        return place;
    }
    if (vsiStartsWith(rest, kVirtualPrefix)) return place;  // the network, the standard input
    place.readable = true;
    place.diskFile = diskFileAtStartOf(rest);
    return place;
}

std::string readVirtualHead(const std::string& name, size_t count)
{
    if (!isVirtualRegular(name)) return {};
    const VirtualVsiFileOwner file(VSIFOpenL(name.c_str(), "rb"));
    if (!file) return {};
    std::string head(count, '\0');
    head.resize(VSIFReadL(head.data(), 1, count, file.get()));
    return head;
}

int readVirtualFile(const std::string& name, FileBound bound, std::string* out, ErrorInfo* error)
{
    VSIStatBufL facts;
    if (!virtualNameOf(name).readable || VSIStatExL(name.c_str(), &facts, kVsiNatureFlags) != 0) {
        setError(error, 1, 6, name);
        return -1;
    }
    if (!VSI_ISREG(facts.st_mode)) {
        setError(error, 1, 13, name);
        return -1;
    }
    const VirtualVsiFileOwner file(VSIFOpenL(name.c_str(), "rb"));
    if (!file) {
        setError(error, 1, 6, name);
        return -1;
    }
    // Read no further than the bound, whatever its size was said to be.
    std::string text;
    char block[65536];
    size_t read = 0;
    while (text.size() <= bound.maxBytes && (read = VSIFReadL(block, 1, sizeof block, file.get())) > 0)
        text.append(block, read);
    if (text.size() > bound.maxBytes) {
        setError(error, 1, bound.tooLargeCode, name, static_cast<int>(bound.maxBytes / (1024 * 1024)));
        return -1;
    }
    *out = std::move(text);
    return 0;
}
