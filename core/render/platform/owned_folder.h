#pragma once
// Temporary folders that a process marks as its own.
//
// Each folder holds the file "owner.lock", locked (flock) by its owner for as
// long as the owner lives; the lock goes with the owner's descriptor, so a
// process that ends in any way, a kill included, leaves the folder
// unlocked. The mark appears already locked: it is locked under a name of
// its own and then renamed, so no other process ever finds it unlocked while
// its owner lives. A folder without the mark (one being created, or one left
// by an earlier version) is never taken for abandoned.

#include <memory>
#include <string>

class OwnedFolder {
public:
    // Creates "<base>/<prefix>XXXXXX" (the X's replaced, mkdtemp) and marks
    // it. Null with errno set when the folder cannot be created or marked
    // (a folder created but not marked is removed again).
    static std::unique_ptr<OwnedFolder> create(const std::string& base, const std::string& prefix);

    // Releases the mark's lock; the folder itself stays (see remove).
    ~OwnedFolder();
    OwnedFolder(const OwnedFolder&) = delete;
    OwnedFolder& operator=(const OwnedFolder&) = delete;

    const std::string& path() const { return path_; }
    // Removes the folder with everything in it.
    void remove();

private:
    OwnedFolder(std::string path, int lockDescriptor) : path_(std::move(path)), lock_(lockDescriptor) {}

    std::string path_;
    int lock_ = -1;
};

// The name of the mark inside an owned folder.
inline constexpr const char* kOwnedFolderMark = "owner.lock";

// Removes every folder "<base>/<prefix>*" that carries the mark and whose
// owner no longer lives (its lock can be taken). Folders without the mark,
// and everything that is not a folder, are left alone. The number removed.
int removeAbandonedFolders(const std::string& base, const std::string& prefix);

// Whether `base` holds nothing but such folders of owners that no longer
// live, or nothing at all; a folder that cannot be listed holds nothing.
// A folder whose owner lives, or without the mark, is something.
bool holdsOnlyAbandonedFolders(const std::string& base, const std::string& prefix);
