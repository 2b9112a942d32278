#include "job/base/waiting_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

namespace {

// Links followed; false when the path names nothing.
bool isSpecialPath(const std::string& path)
{
    struct stat facts;
    return ::stat(path.c_str(), &facts) == 0 && !S_ISREG(facts.st_mode) && !S_ISDIR(facts.st_mode);
}

bool startsWithIgnoringCase(const std::string& text, const std::string& start)
{
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// Whether `name` may be a file a library opens beside one of stem `stem`.
bool sharesStem(const std::string& name, const std::string& stem)
{
    if (!startsWithIgnoringCase(name, stem)) return false;
    return name.size() == stem.size() || name[stem.size()] == '.' || name[stem.size()] == '_';
}

// The name less its last suffix; the whole name when that leaves nothing.
std::string stemOf(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

using SpecialNames = std::vector<std::string>;

// The names of the special entries of `folder`, in listing order; none when
// it cannot be listed. The type the listing gives is trusted where it tells
// (a regular file or a folder needs no look of its own); links and unknown
// types are looked at.
SpecialNames specialEntriesOf(const std::string& folder)
{
    SpecialNames names;
    const std::unique_ptr<DIR, FolderCloser> listing(::opendir(folder.c_str()));
    if (!listing) return names;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || entry->d_type == DT_REG || entry->d_type == DT_DIR) continue;
        if (isSpecialPath(folder + "/" + name)) names.push_back(name);
    }
    return names;
}

// The rule of waitingFileOf for a path that exists with `facts`;
// `specialsIn(folder)` gives the special names of a folder.
template <typename Specials>
std::string waitingFileWith(const std::string& path, const struct stat& facts, Specials&& specialsIn)
{
    if (!S_ISREG(facts.st_mode) && !S_ISDIR(facts.st_mode)) return path;
    if (S_ISDIR(facts.st_mode)) {
        const std::string folder = path.back() == '/' ? path.substr(0, path.size() - 1) : path;
        const SpecialNames& names = specialsIn(path);
        return names.empty() ? std::string() : folder + "/" + names.front();
    }
    // A name without a folder is looked for where the open looks, and
    // named back as it was given.
    const size_t slash = path.rfind('/');
    const std::string own = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string stem = stemOf(own);
    for (const std::string& name : specialsIn(folder)) {
        if (name != own && sharesStem(name, stem)) return prefix + name;
    }
    return {};
}

}  // namespace

std::string waitingFileOf(const std::string& path)
{
    struct stat facts;
    if (path.empty() || ::stat(path.c_str(), &facts) != 0) return {};
    return waitingFileWith(path, facts, specialEntriesOf);
}

std::string waitingFileAmong(const std::vector<std::string>& paths)
{
    std::map<std::string, SpecialNames> listed;
    const auto specialsIn = [&](const std::string& folder) -> const SpecialNames& {
        const auto found = listed.find(folder);
        return found != listed.end() ? found->second : listed.emplace(folder, specialEntriesOf(folder)).first->second;
    };
    for (const std::string& path : paths) {
        struct stat facts;
        if (path.empty() || ::stat(path.c_str(), &facts) != 0) continue;
        std::string waiting = waitingFileWith(path, facts, specialsIn);
        if (!waiting.empty()) return waiting;
    }
    return {};
}

int refuseWaitingFiles(const std::string& path, ErrorInfo* error)
{
    const std::string waiting = waitingFileOf(path);
    if (waiting.empty()) return 0;
    setError(error, 1, 13, waiting);
    return -1;
}
