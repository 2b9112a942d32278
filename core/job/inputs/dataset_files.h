#pragma once
// The files an opened dataset reads later. GDAL opens a VRT without opening
// its sources; a read opens them, and a source that is a FIFO (in another
// folder, under another name) then holds the reader for good, in a preview
// or in warping. A raster dataset lists them by name, existence looked at
// only. Vector datasets are not asked: OGR's VRT opens its sources to list
// them.

#include <gdal_priv.h>

#include "job/base/error_info.h"

// 0, or -1 with (1, 13) naming the first file `dataset` reads that would
// hold a reader (by the rule of waitingFileOf); asked right after the open,
// before anything reads. A source that is itself a VRT is opened (which
// reads that file only) and its own sources are looked at, a few levels
// deep.
int refuseWaitingDatasetFiles(GDALDataset& dataset, ErrorInfo* error);
