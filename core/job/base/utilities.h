#pragma once
// Small building blocks of the tiling core: file-system helpers, the working
// folder, text and number functions, and writing a byte buffer to a file.
// Text and byte buffers are std::string and std::vector<uint8_t>; node pools
// and caches are std::list (splice moves nodes between lists without
// allocating).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "job/base/error_info.h"

// ---- File system --------------------------------------------------------

// Creates the folder (mode 0755 less the umask). 0 on success and when the
// folder already exists; -1 otherwise with errno left for the caller's
// message (EEXIST when a file that is not a folder has the name).
int makeDirectory(const std::string& path);

// True when folder/name (or name alone when folder is empty) is a file that
// can be opened for reading. Folders do not count as files; a FIFO counts
// and is not waited on.
bool fileExists(const std::string& name, const std::string& folder = {});

// True when the path names an existing folder (a link to one counts).
bool isFolder(const std::string& path);

// folder, "/" and the printf-formatted name. No second "/" is added when the
// folder already ends with one.
std::string joinPath(const std::string& folder, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// True when the folder lists nothing but "." and "..", and also when it
// cannot be opened at all (a folder that does not exist yet counts as empty).
bool isDirectoryEmpty(const std::string& path);

// The running program's full path, empty when it cannot be found.
std::string executablePath();

// The base folder for temporary work: the current working folder when the
// process runs in a container (runsInContainer), else
// temporaryFolderFromEnvironment. Returns -1 only when out is null, else 0.
int chooseWorkingTempDirectory(std::string* out);

// True when "/.dockerenv" or "/.dockerinit" exists or a line of
// /proc/self/cgroup names a "/docker/" or "/lxc/" group.
bool runsInContainer();

// TEMP, else TMPDIR (either only when set and not empty), else "/tmp"; one
// trailing "/" is removed (but "/" itself stays).
std::string temporaryFolderFromEnvironment();

// ---- Text and numbers ---------------------------------------------------

// Byte-wise, case-sensitive; a text shorter than the suffix does not end with it.
bool endsWith(std::string_view text, std::string_view suffix);

// "0 B" below 1; "%d B" up to 1024 inclusive; above, the value divided by
// 1024 while it is above 1024 (at most six times) as "%.5g %ciB" with K, M,
// G, T, P or E. Examples: 1536 -> "1.5 KiB", 1048576 -> "1024 KiB".
std::string formatByteSize(double bytes);

// |a - b| below the single-precision value of 1e-7.
bool nearlyEqual(double a, double b);

// Logarithm to base 4.
double log4(double x);

// done x 100 / total, truncated; 0 when the fraction has no finite value
// (no total yet) or is negative, at most the largest int.
int truncatedPercent(double done, double total);

// ---- Files --------------------------------------------------------------

// Writes the bytes to path (created or truncated). 0, or -1 with the error
// (1, 6) when the file cannot be opened, (1, 8) when not every byte was
// written (the file is closed all the same) or (1, 9) when closing fails;
// each message names the path and ends with the system's reason.
int writeBytesToFile(const void* bytes, size_t count, const std::string& path, ErrorInfo* error);
int writeBytesToFile(const std::vector<uint8_t>& bytes, const std::string& path, ErrorInfo* error);
