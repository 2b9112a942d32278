#pragma once
// Tile sets that GDAL makes for the package source tests: a vector MBTiles
// of one point layer, a raster MBTiles and raster GeoPackages.

#include <gdal_priv.h>
#include <gdal_utils.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "testkit/fixtures.h"

namespace previewtest {

inline std::vector<char*> argv(std::vector<std::string>& words)
{
    std::vector<char*> list;
    for (std::string& word : words) list.push_back(word.data());
    list.push_back(nullptr);
    return list;
}

// gdal_translate of `from` to `to` with the options; `to` or empty on failure.
inline std::string translated(const std::string& from, const std::string& to, std::vector<std::string> options)
{
    std::vector<char*> words = argv(options);
    GDALTranslateOptions* settings = GDALTranslateOptionsNew(words.data(), nullptr);
    GDALDatasetH source = GDALOpen(from.c_str(), GA_ReadOnly);
    GDALDatasetH made = source ? GDALTranslate(to.c_str(), source, settings, nullptr) : nullptr;
    const bool ok = made != nullptr;
    if (made) GDALClose(made);
    if (source) GDALClose(source);
    GDALTranslateOptionsFree(settings);
    return ok ? to : std::string();
}

// ogr2ogr -f MBTILES -nln <layer> of one point: a vector tile set of zooms
// 0 to 5 with gzip-compressed tiles.
inline std::string vectorMBTiles(const fixtures::TempFolder& folder, const std::string& layer,
                                 const std::string& name = "w.mbtiles")
{
    const std::string points = fixtures::writePointGeoJson(folder.file(name + ".geojson"));
    std::vector<std::string> options{"-f", "MBTILES", "-nln", layer};
    std::vector<char*> words = argv(options);
    GDALVectorTranslateOptions* settings = GDALVectorTranslateOptionsNew(words.data(), nullptr);
    GDALDatasetH source = GDALOpenEx(points.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    const std::string path = folder.file(name);
    GDALDatasetH made = source ? GDALVectorTranslate(path.c_str(), nullptr, 1, &source, settings, nullptr) : nullptr;
    const bool ok = made != nullptr;
    if (made) GDALClose(made);
    if (source) GDALClose(source);
    GDALVectorTranslateOptionsFree(settings);
    return ok ? path : std::string();
}

// gdal_translate -of MBTILES of a small raster over 20 degrees around 0, 0.
inline std::string rasterMBTiles(const fixtures::TempFolder& folder, const std::string& name = "r.mbtiles")
{
    const std::string raster =
        fixtures::writeRaster(folder.file(name + ".tif"), 256, 256, 3, GDT_Byte, 90, {-20, -20, 20, 20});
    return translated(raster, folder.file(name), {"-of", "MBTILES"});
}

// gdal_translate -of GPKG of a 1024 x 1024 Web Mercator raster with 1000 m
// pixels, in its own grid: the full resolution is zoom 2 (with 256-pixel
// tiles), so level 0 would have 4000 m pixels. The tile table is "g".
inline std::string rasterGeoPackage(const fixtures::TempFolder& folder, const std::string& name,
                                    std::vector<std::string> options = {})
{
    const std::string raster = fixtures::writeRaster(folder.file(name + ".tif"), 1024, 1024, 3, GDT_Byte, 90,
                                                     {0, 0, 1024000, 1024000});
    options.insert(options.begin(), {"-of", "GPKG", "-a_srs", "EPSG:3857", "-co", "RASTER_TABLE=g"});
    return translated(raster, folder.file(name), options);
}

struct StoredTile {
    int z = -1, x = -1, y = -1;
    int bytes = -1;  // length(tile_data)
};

// The first stored tile of the table, as SQLite tells it.
inline StoredTile firstTile(const std::string& path, const std::string& table)
{
    StoredTile tile;
    sqlite3* database = nullptr;
    sqlite3_stmt* statement = nullptr;
    const std::string sql =
        "SELECT zoom_level, tile_column, tile_row, length(tile_data) FROM \"" + table + "\" LIMIT 1";
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        tile = {sqlite3_column_int(statement, 0), sqlite3_column_int(statement, 1),
                sqlite3_column_int(statement, 2), sqlite3_column_int(statement, 3)};
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return tile;
}

}  // namespace previewtest
