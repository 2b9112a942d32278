#pragma once
// The description bound for any name GDAL may open as a tile set, the
// check the programs install for their inputs and for every file an input
// reads (a VRT's sources, a watermark, a cutline).

#include <string>

#include "job/base/error_info.h"

// A name through GDAL's virtual file systems (a tile set in a zip or tar
// archive, a gzip'd one, a part of a file) that begins as an SQLite
// database is read through GDAL's own file access, its metadata rows no
// further than the bound, as checkStoreDescriptionBound reads a file; the
// file on disk it lies in must not be one that would wait. Any other name
// is checkStoreDescriptionBound's; a name read from elsewhere (the network)
// passes. 0, or -1 with (1, 13) naming the file on disk that would wait, or
// with (15, 46) naming the name past the bound.
int checkNamedStoreDescriptionBound(const std::string& name, ErrorInfo* error);
