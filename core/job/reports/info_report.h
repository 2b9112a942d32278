#pragma once
// Plain-text information reports of one input: driver and files, size, zoom
// levels, coordinate system, ground control points, geotransform, metadata
// and bands of a raster, or layers and fields of vector data.
//
// Every report is built in its own text and handed to the caller, so jobs
// on different threads (one preparing, another rendering) can make reports
// at the same time and no job's end can take another job's text away.

#include <optional>
#include <string>

class Input;

// The report of a raster input; a vector input gets printVectorInfo.
// None when the file does not open.
std::optional<std::string> printRasterInfo(const Input& input);

// The report of a vector input; a raster input gets printRasterInfo.
// None when the file does not open.
std::optional<std::string> printVectorInfo(const Input& input);

// Appends the coordinate-system part under `label` to `text`: nothing for an
// empty SRS text; "label: 'text'" when the text is not WKT; else the pretty
// WKT and its PROJ.4 form.
void printSrsInfo(std::string& text, const std::string& srs, const char* label);
