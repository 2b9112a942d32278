/*
 * Wraps system calls and small calculations in functions with plain results. Where the caller is
 * to report a failure, the return value signals it and errno or an ErrorInfo holds the reason. The
 * folder for temporary work comes from a chain: the container checks decide whether the current
 * folder is tried, and otherwise the environment variables and then /tmp serve. No state is kept
 * between calls.
 */
#include "job/base/utilities.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

#include "render/platform/platform.h"

// ---- File system --------------------------------------------------------

bool isFolder(const std::string& path)
{
    struct stat attributes {};
    return ::stat(path.c_str(), &attributes) == 0 && S_ISDIR(attributes.st_mode);
}

namespace {

std::string withoutTrailingSlash(std::string path)
{
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool cgroupNamesContainer()
{
    std::ifstream cgroups("/proc/self/cgroup");
    std::string line;
    // A file that cannot be opened yields no lines, so the answer is then false.
    while (std::getline(cgroups, line)) {
        if (line.find("/docker/") != std::string::npos || line.find("/lxc/") != std::string::npos) return true;
    }
    return false;
}

std::string currentFolder()
{
    std::error_code failure;
    std::filesystem::path folder = std::filesystem::current_path(failure);
    return failure ? std::string() : folder.string();
}

}  // namespace

int makeDirectory(const std::string& path)
{
    if (makeDirectoryUtf8(path) == 0) return 0;
    if (errno != EEXIST) return -1;
    if (isFolder(path)) return 0;
    // The stat inside isFolder may have changed errno, so the reason is put back for the caller.
    errno = EEXIST;  // a file holds the name
    return -1;
}

bool fileExists(const std::string& name, const std::string& folder)
{
    // The name is an argument to "%s", so a '%' in it stays literal. An empty folder skips the
    // join, which would put "/" in front of the name.
    const std::string path = folder.empty() ? name : joinPath(folder, "%s", name.c_str());
    // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat attributes {};
    const bool isFile = ::fstat(descriptor, &attributes) == 0 && !S_ISDIR(attributes.st_mode);
    ::close(descriptor);
    return isFile;
}

std::string joinPath(const std::string& folder, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string name = formatTextV(format, args);
    va_end(args);
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool isDirectoryEmpty(const std::string& path)
{
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), ::closedir);
    if (!folder) return true;
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") return false;
    }
    return true;
}

std::string executablePath()
{
    return executablePathUtf8();
}

bool runsInContainer()
{
    return fileExists("/.dockerinit") || fileExists("/.dockerenv") || cgroupNamesContainer();
}

std::string temporaryFolderFromEnvironment()
{
    for (const char* name : {"TEMP", "TMPDIR"}) {
        const std::string value = environmentValue(name);
        if (!value.empty()) return withoutTrailingSlash(value);
    }
    return "/tmp";
}

int chooseWorkingTempDirectory(std::string* out)
{
    if (!out) return -1;
    if (runsInContainer()) {
        *out = currentFolder();
        // The current folder can be unavailable, for instance when it was deleted; the empty text
        // then falls through to the environment.
        if (!out->empty()) return 0;
    }
    *out = temporaryFolderFromEnvironment();
    return 0;
}

// ---- Text and numbers ---------------------------------------------------

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.ends_with(suffix);
}

std::string formatByteSize(double bytes)
{
    if (!(bytes >= 1)) return "0 B";  // also for NaN
    if (bytes <= 1024) return formatText("%d B", static_cast<int>(bytes));
    static constexpr char unitLetters[] = " KMGTPE";
    int divisions = 0;
    // 1572864 is divided twice, to 1.5, and the letter at index 2 gives "1.5 MiB". The blank at
    // index 0 is not reached, since values up to 1024 have returned above.
    while (bytes > 1024 && divisions < 6) {
        bytes /= 1024;
        ++divisions;
    }
    return formatText("%.5g %ciB", bytes, unitLetters[divisions]);
}

bool nearlyEqual(double a, double b)
{
    return std::fabs(a - b) < static_cast<double>(1e-7f);
}

double log4(double x)
{
    return std::log(x) / std::log(4.0);
}

int truncatedPercent(double done, double total)
{
    const double percent = done * 100.0 / total;
    if (!std::isfinite(percent)) return 0;
    constexpr double highest = std::numeric_limits<int>::max();
    // The limits come before the cast, because converting a double outside the range of int is
    // undefined. 2 of 3 gives 66.67 and so 66.
    return static_cast<int>(std::fmax(0.0, std::fmin(highest, percent)));
}

// ---- Files --------------------------------------------------------------

int writeBytesToFile(const void* bytes, size_t count, const std::string& path, ErrorInfo* error)
{
    FILE* file = openFileUtf8(path, "wb");
    if (!file) {
        setErrorWithSystemMessage(error, 1, 6, path);
        return -1;
    }
    // An empty buffer may come with a null pointer, so fwrite is skipped and an empty file
    // remains.
    if (count > 0 && std::fwrite(bytes, 1, count, file) != count) {
        // errno is turned into the message before fclose, which could overwrite it.
        setErrorWithSystemMessage(error, 1, 8, path);
        std::fclose(file);
        return -1;
    }
    // Buffered bytes may reach the system only now, so a full disk can first show here.
    if (std::fclose(file) != 0) {
        setErrorWithSystemMessage(error, 1, 9, path);
        return -1;
    }
    return 0;
}

int writeBytesToFile(const std::vector<uint8_t>& bytes, const std::string& path, ErrorInfo* error)
{
    return writeBytesToFile(bytes.data(), bytes.size(), path, error);
}
