#include "render/platform/owned_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace {

void removeTree(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// Creates the mark locked: under a name no one looks for, then renamed.
// The lock's descriptor, or -1 with errno set.
int markAsOwned(const std::string& folder)
{
    const std::string mark = folder + "/" + kOwnedFolderMark;
    const std::string unfinished = mark + ".new";
    const int descriptor = ::open(unfinished.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) return -1;
    if (::flock(descriptor, LOCK_EX) != 0 || std::rename(unfinished.c_str(), mark.c_str()) != 0) {
        const int reason = errno;
        ::close(descriptor);
        errno = reason;
        return -1;
    }
    return descriptor;
}

bool isRealFolder(const std::string& path)
{
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

// Whether the folder carries the mark and the mark's lock is free; when it
// is, `whileLocked` runs with the lock held, so that no owner takes the
// folder back meanwhile.
template <typename Step>
bool whenAbandoned(const std::string& folder, Step whileLocked)
{
    const std::string mark = folder + "/" + kOwnedFolderMark;
    const int descriptor = ::open(mark.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) return false;
    const bool abandoned = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    if (abandoned) whileLocked();
    ::close(descriptor);
    return abandoned;
}

// Removes the folder when it carries the mark and the mark's lock is free.
bool removeWhenAbandoned(const std::string& folder)
{
    return whenAbandoned(folder, [&] { removeTree(folder); });
}

// Whether the entry `name` of `base` is a folder "<prefix>*" left by an
// owner that no longer lives.
bool isAbandonedEntry(const std::string& base, std::string_view name, const std::string& prefix)
{
    if (!name.starts_with(prefix)) return false;
    const std::string folder = base + "/" + std::string(name);
    return isRealFolder(folder) && whenAbandoned(folder, [] {});
}

}  // namespace

std::unique_ptr<OwnedFolder> OwnedFolder::create(const std::string& base, const std::string& prefix)
{
    std::string pattern = base + "/" + prefix + "XXXXXX";
    if (!::mkdtemp(pattern.data())) return nullptr;
    const int lock = markAsOwned(pattern);
    if (lock < 0) {
        const int reason = errno;
        removeTree(pattern);
        errno = reason;
        return nullptr;
    }
    return std::unique_ptr<OwnedFolder>(new OwnedFolder(pattern, lock));
}

OwnedFolder::~OwnedFolder()
{
    if (lock_ >= 0) ::close(lock_);
}

void OwnedFolder::remove()
{
    removeTree(path_);
}

int removeAbandonedFolders(const std::string& base, const std::string& prefix)
{
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(base.c_str()), ::closedir);
    if (!listing) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix)) continue;
        const std::string folder = base + "/" + std::string(name);
        if (isRealFolder(folder) && removeWhenAbandoned(folder)) ++removed;
    }
    return removed;
}

bool holdsOnlyAbandonedFolders(const std::string& base, const std::string& prefix)
{
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(base.c_str()), ::closedir);
    if (!listing) return true;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!isAbandonedEntry(base, name, prefix)) return false;
    }
    return true;
}
