#pragma once
// Files that would hold a reader for good. Opening a FIFO waits for a
// writer, and a device may never answer; GDAL and OGR open more than the
// file named: beside a GeoTIFF its ".aux.xml", ".ovr", ".msk", "_rpc.txt"
// and more, beside a Shapefile its ".dbf", ".shx" and ".prj". They find these
// by the named file's stem, so any special file (a FIFO, a device or a
// socket, links followed) whose name starts with that stem is taken as one
// they may open. Looking costs one listing of the folder and the facts of
// the few names that match; nothing is opened.

#include <string>
#include <vector>

#include "job/base/error_info.h"

// The first file that would hold a reader of `path`: the path itself when it
// is special; for a file, a special file in its folder whose name starts
// with the file's name less its last suffix, followed by '.' or '_' or
// nothing (case ignored: "X.OVR" goes with "x.tif"); for a folder (read
// whole, as a folder of Shapefiles is), any special file in it. Empty when
// there is none, also when the path names nothing or cannot be examined.
std::string waitingFileOf(const std::string& path);

// The first of `paths` that would hold a reader, by the rule of
// waitingFileOf for each: the file itself, or a special file sharing its
// stem in its folder. Each folder is listed once however many of the paths
// it holds (a mosaic's thousand sources cost one listing). Empty when there
// is none.
std::string waitingFileAmong(const std::vector<std::string>& paths);

// 0, or -1 with (1, 13) naming the file of waitingFileOf; asked before the
// path is opened.
int refuseWaitingFiles(const std::string& path, ErrorInfo* error);
