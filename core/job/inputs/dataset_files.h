#pragma once
// The files an opened dataset reads later. GDAL opens a VRT without opening
// its sources; a read opens them, and a source that is a FIFO (in another
// folder, under another name) then holds the reader for good, in a preview
// or in warping. A raster dataset lists them by name, existence looked at
// only; a VRT among them (known by its content, whatever its name) is read
// for its sources, "vrt://" names too, which GDAL does not list. Vector
// datasets are not asked: OGR's VRT opens its sources to list them.

#include <gdal_priv.h>

#include "job/base/error_info.h"

// 0, or -1 with (1, 13) naming the first file `dataset` reads that would
// hold a reader (by the rule of waitingFileOf); asked right after the open,
// before anything reads. A listed file that is a VRT has its XML read
// (within kVrtByteLimit, else (1, 16) naming it) and its sources looked at
// likewise, eight levels below the input's own; a VRT deeper still is
// refused with (1, 17) naming it.
int refuseWaitingDatasetFiles(GDALDataset& dataset, ErrorInfo* error);
