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
// kernel-filtered, warped, mask, overview and pansharpening sources, their
// elements named in any case; "vrt://" names become their files), and the VRTs given inline as a source name (any name that
// holds "<VRTDataset", as GDAL takes it). A name is relative to the VRT as
// GDAL reads relativeToVRT, as a whole number ("1" and " 1" are relative,
// "true" and "yes" are not), and is then resolved against the VRT's folder;
// any other name is kept as it stands, and names the file GDAL opens: a
// relative one, from the working folder. A VRT given inline resolves its
// own relative names against `folder`: the naming VRT's for a band's source
// (GDAL passes it on), none for an overview, a pansharpening band or a
// warped VRT's dataset. 0, or -1 with (1, 16) naming the file when it is
// larger than kVrtByteLimit, or with the errors of readBoundedFile. A file
// that does not parse names no sources.
struct InlineVrt {
    std::string xml;
    std::string folder;
};
struct VrtSources {
    std::vector<std::string> files;
    std::vector<InlineVrt> inlineVrts;
};
int readVrtSources(const std::string& path, VrtSources* sources, ErrorInfo* error);

// The sources named by inline VRT XML, with names relative to it resolved
// against folder (none: "").
VrtSources vrtSourcesOfText(const std::string& xml, const std::string& folder);
