#include "job/base/bounded_file.h"

#include <cstdio>
#include <memory>

#include "render/platform/platform.h"

namespace {

struct BoundedFileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// The verdict on a file from what it is. 0, or -1 with the error.
int judgeBoundedFile(const std::string& path, const FileFacts& facts, FileBound bound, ErrorInfo* error)
{
    if (!facts.regular) {
        setError(error, 1, 13, path);
        return -1;
    }
    if (facts.size > bound.maxBytes) {
        setError(error, 1, bound.tooLargeCode, path, static_cast<int>(bound.maxBytes / (1024 * 1024)));
        return -1;
    }
    return 0;
}

}  // namespace

int checkBoundedFile(const std::string& path, FileBound bound, ErrorInfo* error)
{
    FileFacts facts;
    if (fileFactsUtf8(path, &facts) != 0) {
        setErrorWithSystemMessage(error, 1, 6, path);
        return -1;
    }
    return judgeBoundedFile(path, facts, bound, error);
}

int readBoundedFile(const std::string& path, FileBound bound, std::string* out, ErrorInfo* error)
{
    if (checkBoundedFile(path, bound, error) != 0) return -1;
    FileFacts facts;
    std::unique_ptr<FILE, BoundedFileCloser> file(openForReadingUtf8(path, &facts));
    if (!file) {
        setErrorWithSystemMessage(error, 1, 6, path);
        return -1;
    }
    if (judgeBoundedFile(path, facts, bound, error) != 0) return -1;
    // The size told is no promise: a file that grows while it is read is
    // read at most a block past the limit, and refused once past it.
    std::string text;
    char block[65536];
    size_t read = 0;
    while (text.size() <= bound.maxBytes && (read = std::fread(block, 1, sizeof block, file.get())) > 0)
        text.append(block, read);
    if (std::ferror(file.get())) {
        setErrorWithSystemMessage(error, 1, 7, path);
        return -1;
    }
    if (text.size() > bound.maxBytes) return judgeBoundedFile(path, FileFacts{true, text.size()}, bound, error);
    *out = std::move(text);
    return 0;
}
