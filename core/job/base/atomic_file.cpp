/*
 * Puts new contents into a freshly named file beside the target and swaps it in with a rename.
 * replaceFileContents runs the helpers in a fixed order: create, copy the permission bits, write
 * and flush, close, rename. The helpers leave their reason in errno, which has to survive the
 * cleanup until the message is built.
 */
#include "job/base/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "render/platform/platform.h"

namespace {

constexpr int kTemporaryNameAttempts = 64;

std::string randomSuffix(std::mt19937& generator)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // The array holds 36 characters and a closing NUL, so sizeof is 37 and the last index to pick
    // is 35.
    std::uniform_int_distribution<size_t> pick(0, sizeof(kLetters) - 2);
    std::string suffix;
    for (int i = 0; i < 8; ++i) suffix += kLetters[pick(generator)];
    return suffix;
}

// A new file beside `path` that did not exist before (mode 0666 less the umask).
FILE* createTemporaryBeside(const std::string& path, std::string* temporaryPath)
{
    std::mt19937 generator{std::random_device{}()};
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        *temporaryPath = path + ".tmp-" + randomSuffix(generator);
        // The "x" makes the open fail with EEXIST when the name is taken; only that failure is
        // worth another name.
        if (FILE* file = openFileUtf8(*temporaryPath, "wbx")) return file;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

bool writeAndFlush(FILE* file, std::string_view contents)
{
    if (!contents.empty() && std::fwrite(contents.data(), 1, contents.size(), file) != contents.size()) return false;
    // fflush must come first: fsync sees only what has left the stdio buffer.
    return std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}

void keepPermissions(const std::string& path, FILE* file)
{
    struct stat target {};
    if (stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode)) fchmod(fileno(file), target.st_mode & 07777);
}

// Removes the temporary file without disturbing errno for the caller's message.
void discard(const std::string& temporaryPath)
{
    const int saved = errno;
    unlink(temporaryPath.c_str());
    errno = saved;
}

}  // namespace

int replaceFileContents(const std::string& path, std::string_view contents, ErrorInfo* error)
{
    std::string temporaryPath;
    FILE* file = createTemporaryBeside(path, &temporaryPath);
    if (!file) {
        setErrorWithSystemMessage(error, 1, 6, path);
        return -1;
    }
    keepPermissions(path, file);
    const bool written = writeAndFlush(file, contents);
    // fclose may overwrite errno, so the reason of a failed write is kept for the message below.
    const int writeErrno = errno;
    if (std::fclose(file) != 0 && written) {
        discard(temporaryPath);
        setErrorWithSystemMessage(error, 1, 9, path);
        return -1;
    }
    if (!written) {
        discard(temporaryPath);
        errno = writeErrno;
        setErrorWithSystemMessage(error, 1, 11, path);
        return -1;
    }
    if (std::rename(temporaryPath.c_str(), path.c_str()) != 0) {
        discard(temporaryPath);
        setErrorWithSystemMessage(error, 1, 11, path);
        return -1;
    }
    return 0;
}
