#pragma once
// Names GDAL reads through its own virtual file systems: a member of a zip
// or tar archive ("/vsizip/a.zip/b.vrt", "/vsitar/{a.tar}/b.tif"), a gzip'd
// file ("/vsigzip/a.gz"), a part of a file ("/vsisubfile/offset_size,a"),
// these nested, and a file in memory ("/vsimem/"). Such a name is read here
// through GDAL's virtual file access, but only once the file on disk under
// it was looked at as any file: GDAL's first look at a member opens the
// archive, and one that is a FIFO would hold it for good. Names read from
// elsewhere (the network, the standard input) are not read here.

#include <cstddef>
#include <string>

#include "job/base/bounded_file.h"
#include "job/base/error_info.h"

struct VirtualName {
    bool isVirtual = false;  // read through GDAL's virtual file systems
    bool readable = false;   // in an archive or a part of a file on disk, or in memory
    std::string diskFile;    // the file on disk it lies in; empty for memory
};

// What the name is; a plain name is no virtual one. The file on disk is the
// first part of the name, from its start, that exists and is no folder (as
// GDAL splits an archive's name from its member's); the whole rest when no
// part exists.
VirtualName virtualNameOf(const std::string& name);

// The first `count` bytes of a readable virtual name that is a regular
// file (fewer when it is shorter); empty for anything else.
std::string readVirtualHead(const std::string& name, size_t count);

// The whole of a readable virtual name, as readBoundedFile reads a file: 0,
// or -1 with (1, 6) when it cannot be examined, (1, 13) when it is no
// regular file, (1, bound.tooLargeCode) when it is larger than the bound,
// (1, 7) when it cannot be read.
int readVirtualFile(const std::string& name, FileBound bound, std::string* out, ErrorInfo* error);
