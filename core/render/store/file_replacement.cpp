/*
 * Puts a file in place by writing it under a temporary name and renaming it over the target.
 * writeFileReplacing creates, writes, closes and renames in that order, and a failure after
 * creation goes through replacementFailed. The cleanup recognises leftovers by name alone, so
 * isTemporaryName must change together with temporaryName.
 */
#include "render/store/file_replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace {

constexpr int kNameAttempts = 100;

// The process id separates processes and the counter separates calls within one: "7.png" may
// become "7.png.812-0.part". Staying in the target's folder lets the rename work within one file
// system.
std::string temporaryName(const std::string& path)
{
    static std::atomic<unsigned long> counter{0};
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld-%lu", static_cast<long>(::getpid()), counter.fetch_add(1));
    return path + suffix + kTemporaryFileSuffix;
}

// An exclusive new file beside path; -1 with errno set when none can be made.
int createTemporary(const std::string& path, std::string* name)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        *name = temporaryName(path);
        const int descriptor = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try; a missing folder or denied access would
        // fail the same way again.
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    return -1;
}

bool writeAll(int descriptor, std::span<const uint8_t> bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write of zero bytes sets no errno, so one is supplied for the message.
            if (written == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// Records the error while errno still holds the reason, then removes the
// temporary file.
int replacementFailed(ErrorInfo* error, int code, const std::string& path, const std::string& temporary)
{
    setErrorWithSystemMessage(error, 1, code, path);
    ::unlink(temporary.c_str());
    return -1;
}

bool allDigits(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// "<name>.<digits>-<digits>.part", as temporaryName makes them.
bool isTemporaryName(std::string_view name)
{
    const std::string_view suffix(kTemporaryFileSuffix);
    if (!name.ends_with(suffix)) return false;
    name.remove_suffix(suffix.size());
    // Parsing runs from the right, so dashes and dots in the file's own name do no harm:
    // "a-b.png.812-0.part" still splits into 812 and 0.
    const size_t dash = name.rfind('-');
    if (dash == std::string_view::npos || !allDigits(name.substr(dash + 1))) return false;
    const size_t dot = name.rfind('.', dash);
    return dot != std::string_view::npos && dot > 0 && allDigits(name.substr(dot + 1, dash - dot - 1));
}

}  // namespace

// A name does not show whether its process still runs, so call this only while nothing is writing
// in the folder. An error in the walk ends it silently.
void removeLeftoverTemporaryFiles(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code ignored;
        if (entry->is_regular_file(ignored) && isTemporaryName(entry->path().filename().string()))
            fs::remove(entry->path(), ignored);
    }
}

int writeFileReplacing(std::span<const uint8_t> bytes, const std::string& path, ErrorInfo* error)
{
    std::string temporary;
    const int descriptor = createTemporary(path, &temporary);
    if (descriptor < 0) {
        setErrorWithSystemMessage(error, 1, 6, path);
        return -1;
    }
    if (!writeAll(descriptor, bytes)) {
        // close may overwrite errno, and the message needs the reason the write failed.
        const int reason = errno;
        ::close(descriptor);
        errno = reason;
        return replacementFailed(error, 8, path, temporary);
    }
    // Some file systems report a failed write only at close, so this is checked before the rename
    // replaces the earlier file.
    if (::close(descriptor) != 0) return replacementFailed(error, 9, path, temporary);
    if (::rename(temporary.c_str(), path.c_str()) != 0) return replacementFailed(error, 11, path, temporary);
    return 0;
}
