#pragma once
// A polygon outline that limits which part of an input is rendered.

#include <ogr_geometry.h>

#include <memory>
#include <string>

struct Cutline {
    OGRGeometryUniquePtr geometry;  // a multipolygon from the loaders, or what the WKT holds
    int projected = 0;              // 0: the input's pixel coordinates, 1: georeferenced
    std::string sourcePath;         // the file it was loaded from; empty otherwise

    // Takes the geometry and copies the path; an empty path means none.
    static std::unique_ptr<Cutline> create(OGRGeometryUniquePtr geometry, int projected,
                                           const std::string& path = {});

    // 0 with the path, or -1 when the cutline was not loaded from a file.
    int getSourcePath(std::string* out) const
    {
        if (sourcePath.empty()) return -1;
        if (out) *out = sourcePath;
        return 0;
    }
};
