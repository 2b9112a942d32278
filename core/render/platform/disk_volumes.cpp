/*
 * Turns a mounts table into a list of disk volumes. Each line is split into fields, filtered by
 * file system type, measured with statvfs and then checked by device number. diskVolumes passes
 * the process's own table to diskVolumesFrom, which takes any stream but still asks the running
 * system about the mount points named in it.
 */
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <array>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#include "render/platform/platform.h"

namespace {

// File systems without disk space of their own.
bool isPseudoFileSystem(std::string_view type)
{
    static constexpr std::array<std::string_view, 27> pseudo = {
        "autofs",   "binfmt_misc", "bpf",     "cgroup",   "cgroup2",     "configfs", "debugfs",
        "devpts",   "devtmpfs",    "efivarfs", "fusectl", "hugetlbfs",   "mqueue",   "nsfs",
        "proc",     "pstore",      "ramfs",   "rpc_pipefs", "securityfs", "selinuxfs", "squashfs",
        "sysfs",    "tmpfs",       "tracefs", "fuse.gvfsd-fuse", "fuse.lxcfs", "nfsd"};
    for (std::string_view name : pseudo)
        if (type == name) return true;
    return false;
}

// The mounts table writes blanks, tabs, new lines and backslashes in names
// as three-digit octal escapes.
std::string decodeMountField(std::string_view field)
{
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        // The length test comes first because substr near the end would return fewer than three
        // digits and still pass. In "a\040b" i is 1, i + 4 is 5 and the size is 6, so the escape
        // gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
        const bool octal = field[i] == '\\' && i + 4 <= field.size() &&
                           field.substr(i + 1, 3).find_first_not_of("01234567") == std::string_view::npos;
        if (!octal) {
            text += field[i];
            continue;
        }
        text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
        i += 3;
    }
    return text;
}

bool parseMountLine(const std::string& line, DiskVolume* entry)
{
    // Split first, decode afterwards: a decoded name may hold blanks that would break it into
    // several fields.
    std::istringstream fields(line);
    std::string device, mountPoint, fileSystem;
    if (!(fields >> device >> mountPoint)) return false;
    fields >> fileSystem;
    entry->device = decodeMountField(device);
    entry->mountPoint = decodeMountField(mountPoint);
    entry->fileSystem = fileSystem;
    return true;
}

}  // namespace

std::vector<DiskVolume> diskVolumesFrom(std::istream& mounts)
{
    std::vector<DiskVolume> volumes;
    std::set<dev_t> listedDevices;
    std::string line;
    DiskVolume entry;
    while (std::getline(mounts, line)) {
        if (!parseMountLine(line, &entry) || isPseudoFileSystem(entry.fileSystem)) continue;
        // The entry is reused from line to line, so old sizes must go; when statvfs fails, the
        // volume is listed with these zeros.
        entry.size = 0;
        entry.free = 0;
        struct statvfs volume {};
        if (::statvfs(entry.mountPoint.c_str(), &volume) == 0) {
            if (volume.f_blocks == 0) continue;
            entry.size = static_cast<double>(volume.f_blocks) * static_cast<double>(volume.f_frsize);
            entry.free = static_cast<double>(volume.f_bfree) * static_cast<double>(volume.f_frsize);
        }
        struct stat mountAttributes {};
        // insert yields false in second for a device number already seen. When stat fails, the
        // volume is kept without this check.
        if (::stat(entry.mountPoint.c_str(), &mountAttributes) == 0 &&
            !listedDevices.insert(mountAttributes.st_dev).second)
            continue;
        volumes.push_back(entry);
    }
    return volumes;
}

std::vector<DiskVolume> diskVolumes()
{
    std::ifstream mounts("/proc/self/mounts");
    if (!mounts) return {};
    return diskVolumesFrom(mounts);
}
