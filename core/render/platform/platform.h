#pragma once
// The tiling core's window on the operating system: files and folders by
// UTF-8 path, sizes of files, memory and disks, the system name for reports,
// the GDAL data folders shipped beside the executable, the processor count,
// and the mutex and condition variable of the render loop, the vector tiler
// and the merge (render/threading.h).
//
// Paths are UTF-8 byte strings, which is what POSIX file functions take, so
// no conversion happens here.

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <istream>
#include <string>
#include <vector>

#include "render/platform/threading.h"

// ---- Paths --------------------------------------------------------------

// fopen of a UTF-8 path; null when the open fails (errno set).
FILE* openFileUtf8(const std::string& path, const char* mode);

// Creates one folder with the given permission bits (less the umask).
// 0 or -1 with errno set; an existing folder is a failure here (EEXIST),
// makeDirectory (job/utilities.h) treats it as success.
int makeDirectoryUtf8(const std::string& path, mode_t mode = 0755);

// Creates one folder; returns its path, or an empty text when the folder was
// not created (also when it already exists).
std::string createDirectoryUtf8(const std::string& path);

// The size of the file in bytes, 0 when it cannot be read.
uint64_t fileSizeUtf8(const std::string& path);

// What a path names, links followed: a regular file or something else
// (folder, FIFO, device, socket), and its size in bytes.
struct FileFacts {
    bool regular = false;
    uint64_t size = 0;
};

// The facts of the file a path names. 0, or -1 with errno set.
int fileFactsUtf8(const std::string& path, FileFacts* out);

// Opens a file for reading in binary mode without waiting for a writer of a
// FIFO or a device; `facts` receives what the opened file is, so that the
// caller judges the file it holds, not a name that may have changed. Null
// with errno set when it cannot be opened.
FILE* openForReadingUtf8(const std::string& path, FileFacts* facts);

// ---- System facts -------------------------------------------------------

// Total physical memory in bytes, 0 when the system does not answer.
uint64_t physicalMemorySize();

// Asks the system for its number of online logical processors, stores it (at
// least 1) as the process-wide processor count and returns the system's
// answer (0 when it gave none).
int cpuCount();

// The stored process-wide processor count, at least 1. Asks the system
// through cpuCount on first use when nobody did before.
int processorCount();

// "<distribution> (kernel <release>) <bits>", e.g.
// "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64) 64-bit". The
// distribution comes from os-release's PRETTY_NAME, else the kernel's name;
// the bitness is left out for machines that are neither 32- nor 64-bit.
std::string operatingSystemName();

// PRETTY_NAME of an os-release text (quotes and backslash escapes removed),
// empty when it has none.
std::string prettyNameFromOsRelease(std::istream& osRelease);

// The path of the running executable, empty when the system does not say.
std::string executablePathUtf8();

// One mounted disk file system: where it is mounted, its device and type
// (empty when not known), its size and free space in bytes (0 when the
// system does not answer).
struct DiskVolume {
    std::string mountPoint;
    std::string device;
    std::string fileSystem;
    double size = 0;
    double free = 0;
};

// The mounted disk file systems. Pseudo file systems (proc, sysfs, tmpfs,
// cgroup, devpts ...) and file systems without blocks are left out; a device
// mounted at several places is listed at its first mount point only. Overlay
// file systems are listed: in a container they hold the working folder.
std::vector<DiskVolume> diskVolumes();

// The same from a text in the layout of /proc/self/mounts.
std::vector<DiskVolume> diskVolumesFrom(std::istream& mounts);

// ---- GDAL data beside the executable ------------------------------------

// Points GDAL and PROJ at the folders shipped beside the executable:
// "gdal-data" (holding "gdalvrt.xsd" or "epsg.wkt") -> GDAL_DATA;
// "gdal-plugins" (holding "gdal_MrSID.so" or "gdal_ECW_JP2ECW.so") ->
// GDAL_DRIVER_PATH, and GDAL_SKIP "JP2MrSID JP2ECW" as configuration option
// and environment variable; "proj-data" (holding "proj.db") -> PROJ_LIB and
// PROJ's search path. Folders without their marker file set nothing.
// 0, or -1 when the executable's path is not known.
int setupGdalData();

// The same with the executable's folder given; always 0.
int setupGdalDataFrom(const std::string& executableFolder);
