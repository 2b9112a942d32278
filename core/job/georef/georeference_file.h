#pragma once
// Reader of georeference sidecar files: a coordinate-system text (such as a
// ".prj" file or an EPSG code), a world file, an OziExplorer .map file or a
// MapInfo .tab file.

#include <cstdint>
#include <optional>
#include <string>

#include "job/georef/georeference.h"

struct GeoreferenceFile {
    int32_t srsFound = 0;
    int32_t georeferenceFound = 0;
    std::string srsWkt;                        // empty unless srsFound
    std::optional<Georeference> georeference;  // present exactly when georeferenceFound

    // Nothing found, no texts.
    void init() { *this = GeoreferenceFile(); }
    // Frees the SRS text and the georeference; nothing is found afterwards.
    void clear() { init(); }
};

// Reads `path` (UTF-8) with the first reader that accepts it, in this order:
// a coordinate-system text under 10239 bytes (SRS only), a world file
// (georeference only), an OziExplorer .map file, a MapInfo .tab file.
// 0, or -1 when no reader accepts it. `result` is reset first.
int loadGeoreferenceFile(GeoreferenceFile* result, const std::string& path);
