#pragma once
// Small fixtures shared by the tests: a temporary folder removed at the end of
// the test, and rasters or vector files written with GDAL.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gdal.h>

namespace fixtures {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A north-up GeoTIFF of the given size, band count and type, filled with
// `value`; EPSG:4326 over `bounds` (minX, minY, maxX, maxY) unless no bounds are given.
std::string writeRaster(const std::string& path, int width, int height, int bands,
                        GDALDataType type = GDT_Byte, double value = 128,
                        std::vector<double> bounds = {-180, -90, 180, 90});

// Writes each pixel of a Byte raster open for writing as `value(band, x, y)`,
// bands and columns counted from 1 and 0; throws when a row cannot be written.
void fillPixels(GDALDatasetH dataset, const std::function<unsigned char(int band, int x, int y)>& value);

// A one-band Byte VRT of the given size over the whole world in EPSG:4326,
// read from band 1 of `source` (named as given). No source properties: GDAL
// learns them when it first opens the source.
std::string writeVrt(const std::string& path, const std::string& source, int width, int height);
// A warped VRT of 16 by 16 pixels reading `source` (named relative to
// itself), as gdalwarp writes one: GDAL opens its source in its own open.
std::string writeWarpedVrt(const std::string& path, const std::string& source);

// `file` as the one member, named `member`, of a tar archive written at
// `archive` (ustar, as tar writes one; gzip'd when the name ends in ".tgz"),
// and the name GDAL reads that member by ("/vsitar/archive/member").
std::string tarredMember(const std::string& archive, const std::string& member, const std::string& file);

// A GeoJSON file with one point feature.
std::string writePointGeoJson(const std::string& path);

// The WKT GDAL gives for an EPSG code.
std::string wktOfEpsg(int epsg);

// Runs SQL statements on an SQLite file; SQLite's message when they fail,
// else empty.
std::string executeSql(const std::string& path, const char* sql);

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string previous_;
    bool hadPrevious_;
};

// SQLite's value limit lowered to `bytes` for the connections opened in the
// life of the object, through the environment as the programs take it,
// so that a file past it stays small; then the limit of the environment
// the test started with again.
class LoweredSqliteValueLimit {
public:
    explicit LoweredSqliteValueLimit(int bytes);
    ~LoweredSqliteValueLimit();
    LoweredSqliteValueLimit(const LoweredSqliteValueLimit&) = delete;
    LoweredSqliteValueLimit& operator=(const LoweredSqliteValueLimit&) = delete;
};

}  // namespace fixtures
