#pragma once
// Plain-text information reports of one input: driver and files, size, zoom
// levels, coordinate system, ground control points, geotransform, metadata
// and bands of a raster, or layers and fields of vector data.
//
// Every report is built in its own text and handed to the caller, so jobs
// on different threads (one preparing, another rendering) can make reports
// at the same time and no job's end can take another job's text away.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "job/schemes/bounds.h"

class Input;

// What a report tells of the input record itself rather than of its file:
// sizes, the zoom levels found for it, band names, the layers of its vector
// part. Taken from the record on the thread that owns it
// (`inputReportFacts`), so that the report, which opens and reads the file
// and may wait on it, can be made on another thread while the record
// changes or goes.
struct InputReportFacts {
    struct Zooms {
        int nativeMin = -1;
        int nativeMax = -1;
        int min = -1;
        int max = -1;
    };
    struct Field {
        std::string name;
        int type = 0;
    };
    struct Layer {
        std::string name;
        int64_t featureCount = 0;
        Bounds extent;
        int geometryType = 0;
        int nativeMinZoom = -1;
        int nativeMaxZoom = -1;
        std::vector<Field> fields;
    };

    std::string path;
    // The vector report (the record has a vector part), else the raster one.
    bool vector = false;
    // Band statistics of the bands that are not Byte (the job's switch).
    bool statistics = false;
    bool isPdf = false;
    double pdfDpi = 0.0;
    bool usesAlpha = false;
    int width = 0;
    int height = 0;
    Zooms zooms;
    std::vector<std::string> bandNames;
    std::optional<std::string> embeddedSrs;
    // The vector part.
    int vectorNativeMinZoom = -1;
    int vectorNativeMaxZoom = -1;
    int64_t featureCount = 0;
    Bounds extent;
    std::vector<Layer> layers;
};

// On the record's thread.
InputReportFacts inputReportFacts(const Input& input);

// The report of the input the facts were taken from, on any thread. None
// when the file does not open. `stopped`, when given, is asked between the
// long reads (a band's statistics): once it answers true the report ends
// early, and is none.
std::optional<std::string> printInputReport(const InputReportFacts& facts, const std::function<bool()>& stopped = {});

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
