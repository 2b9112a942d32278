#pragma once
// What a VRT names as its sources, read from its XML without GDAL: a VRT
// is known by its content, whatever its name ("INNER.VRT", "inner.xml"),
// and GDAL lists neither the file a "vrt://" source name reads nor any
// source it cannot find, while it opens them all when the VRT is read.

#include <string>
#include <vector>

#include "job/base/error_info.h"

// The most a VRT read here may hold: a mosaic of a hundred thousand sources
// stays well below it.
constexpr unsigned long long kVrtByteLimit = 64ull * 1024 * 1024;

// Whether the path is a regular file whose first kilobyte holds
// "<VRTDataset", as GDAL's VRT driver recognises one, or whose first element
// is that root however long the XML declaration, comments and processing
// instructions before it. Anything else (a FIFO, a device, a folder, a
// missing file) is no VRT and is never waited on. A name through GDAL's
// virtual file systems is read through them (see virtual_files.h).
bool isVrtFile(const std::string& path);

// The file a source name makes GDAL open: the path of a "vrt://path?options"
// name; the name itself otherwise.
std::string fileOfSourceName(const std::string& name);

// The files the VRT at path names as sources (simple, complex, averaged,
// kernel-filtered, warped, mask and overview sources; "vrt://" names become
// their files; names relative to the VRT are resolved against its folder),
// and the XML of VRTs given inline as a source name (any name that holds
// "<VRTDataset", as GDAL takes it). 0, or -1 with (1, 16)
// naming the file when it is larger than kVrtByteLimit, or with the errors
// of readBoundedFile. A file that does not parse names no sources.
struct VrtSources {
    std::vector<std::string> files;
    std::vector<std::string> inlineVrts;
};
int readVrtSources(const std::string& path, VrtSources* sources, ErrorInfo* error);

// The sources named by inline VRT XML, with relative names resolved against
// folder.
VrtSources vrtSourcesOfText(const std::string& xml, const std::string& folder);
