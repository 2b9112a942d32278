#pragma once
// Reading a small file whole: only a regular file (links followed) of a
// bounded size is read. A FIFO, device or folder given in its place is
// refused at once, never waited on, and a huge file never fills the memory.

#include <cstdint>
#include <string>

#include "job/base/error_info.h"

// What a file read whole may be: at most maxBytes, and the catalogue code
// (domain 1) that refuses a larger one, naming the file and the limit in MB.
struct FileBound {
    uint64_t maxBytes;
    int tooLargeCode;
};

// Whether the path may be read, asked before it is opened. 0, or -1 with
// (1, 6) when it cannot be examined, (1, 13) when it is no regular file,
// (1, bound.tooLargeCode) when it is too large.
int checkBoundedFile(const std::string& path, FileBound bound, ErrorInfo* error);

// The file's bytes, after checkBoundedFile; the file opened is checked again
// (the name may have changed hands), and one whose bytes run past the limit
// as it is read (it grew after it was examined) is refused as too large,
// never taken cut at the limit. 0, or -1 with the errors of
// checkBoundedFile, (1, 7) when it cannot be read.
int readBoundedFile(const std::string& path, FileBound bound, std::string* out, ErrorInfo* error);
