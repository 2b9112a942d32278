#pragma once
// Loading cutlines from coordinate text files, OGR datasets and WKT.
//
// A cutline text file holds one "x,y" vertex per line; the vertices in file
// order form one closed ring. Any other file is read with OGR: the polygons
// of its first layer make up the cutline.

#include <ogr_geometry.h>

#include <memory>
#include <optional>
#include <string>

#include "job/base/error_info.h"
#include "job/cutlines/cutline.h"

class Input;

// What reading a cutline for an input needs of that input, copied off it
// beforehand, so that the read may run on another thread than the one that
// edits the input.
struct CutlineTarget {
    std::string inputPath;           // named when it has no coordinate system
    std::optional<std::string> srs;  // the input's coordinate system (Input::srs) as WKT
};

CutlineTarget cutlineTargetOf(const Input& input);

// Reads a coordinate text file into a multipolygon of one polygon. 0, or -1
// when the file cannot be read, a line is not a vertex, or it holds fewer
// than three vertices. Records no error.
int loadCutlineText(const std::string& path, OGRGeometryUniquePtr* out);

// Reads the polygons of the first layer of an OGR dataset into one
// multipolygon, in the coordinates and the system the file gives them (the
// system attached to it). With an input, polygons in another system than the
// input's leave the warning (8, 2) in the error record, and (8, 3) when they
// cannot be carried into it; they are carried on their way into the input's
// pixels (cutline_reprojection.h). -1 without an error when OGR cannot open
// the path; -1 with a domain-8 error for every other failure.
int loadCutlineDataset(const std::string& path, const Input* input, OGRGeometryUniquePtr* out,
                       ErrorInfo* error);

// The text reader first, then the dataset reader. 0, or -1 with the dataset
// reader's error (none when OGR could not open the path at all), or with
// (1, 13) naming a special file that either would wait on (the path, or a
// file beside it: see waitingFileOf), or with the error of the installed
// input check, before anything is opened (see refuseFilesBeforeOpening).
int loadCutline(const std::string& path, const Input* input, int projected,
                std::unique_ptr<Cutline>* out, ErrorInfo* error);
// The same for the input `target` was copied from.
int loadCutline(const std::string& path, const CutlineTarget& target, int projected,
                std::unique_ptr<Cutline>* out, ErrorInfo* error);

// A cutline without a source path from WKT. 0, or -1 when OGR cannot parse
// the text. Records no error.
int cutlineFromWkt(const std::string& wkt, int projected, std::unique_ptr<Cutline>* out,
                   ErrorInfo* error);
