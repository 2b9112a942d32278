#pragma once
// Preparation of a WMTS copy: the service's capabilities are downloaded
// once, read for the tile template, extension and size, and handed to GDAL's
// WMTS driver, whose service description (rewritten to the job's box)
// becomes the job's only input, so that the ordinary planning yields the
// tiles that cover the box at the requested zooms.
//
// The in-memory files (job/inputs/wmts_memory_files.h) are process-wide:
// one WMTS job is prepared at a time.

#include <string>

#include "job/base/error_info.h"
#include "job/inputs/wmts_memory_files.h"
#include "job/schemes/bounds.h"

class TilingJob;

// Creates the empty service description and sets libcurl up; the job owns
// the in-memory files until releaseWmtsInput. 0, or -1 with (6, 0) or (6, 2).
int initWmtsDownload(const TilingJob& job, ErrorInfo* error);

// Downloads the capabilities of the job's address and gives the job the tile
// template, extension and tile size they hold. 0, or -1 with (6, 3) to
// (6, 7).
int downloadWmtsCapabilities(TilingJob& job, ErrorInfo* error);

// Writes GDAL's service description of the downloaded capabilities (the
// layer and tile matrix set its WMTS driver chose), limited to the job's box
// and reading the capabilities from memory. 0, or -1 with (4, 0) when the
// address, an explicit zoom range or the box is missing, or (6, 0).
int prepareWmtsInput(const TilingJob& job, ErrorInfo* error);

// The preparation steps of a WMTS job, in order: the three above, then the
// service description replaces any earlier one as the job's input. 0, or -1
// with the failing step's error (adding the input: (6, 1)).
int prepareWmtsSource(TilingJob& job, ErrorInfo* error);

// GDAL's service description with its data window set to the box (Web
// Mercator: minX, minY, maxX, maxY), its capabilities read from
// capabilitiesPath, and without its certificate exemption and disk cache.
// Every line ends with a line feed.
std::string rewriteWmtsServiceDescription(const std::string& description, const Bounds& box,
                                          const std::string& capabilitiesPath);
