#pragma once
// Helpers of the merge tests: tile sets rendered by the core from one-colour
// GeoTIFFs, and looks into the resulting SQLite files.

#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "job/options/option_parser.h"
#include "job/schemes/bounds.h"
#include "job/tiling_job.h"
#include "render/sqlite/sqlite_handle.h"
#include "render/sqlite/sqlite_testing.h"
#include "testkit/fixtures.h"
#include "testkit/image_decoding.h"

namespace merge_testing {

// West, south, east, north in degrees.
using Area = std::vector<double>;

// A 512 x 512 GeoTIFF over the area, each band filled with its value of
// `colour`; a fourth value makes the fourth band an alpha band.
inline std::string colourRaster(const std::string& path, const Area& area, const std::vector<int>& colour)
{
    fixtures::writeRaster(path, 512, 512, static_cast<int>(colour.size()), GDT_Byte, 0, area);
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE));
    for (size_t band = 0; band < colour.size(); ++band) {
        GDALRasterBand* target = dataset->GetRasterBand(static_cast<int>(band) + 1);
        target->Fill(colour[band]);
        if (band == 3) target->SetColorInterpretation(GCI_AlphaBand);
    }
    return path;
}

// Renders the input into the output store as the console tiler does (parse,
// prepare, run). The error's message, empty on success.
inline std::string renderStore(const std::string& output, const std::string& input, std::vector<std::string> options)
{
    options.insert(options.end(), {"-o", output, input});
    std::vector<const char*> pointers;
    for (const std::string& option : options) pointers.push_back(option.c_str());
    TilingJob job;
    ErrorInfo error;
    if (parseArguments(job, static_cast<int>(pointers.size()), pointers.data(), &error) != 0 ||
        job.prepare(&error) != 0 || job.run(&error) != 0)
        return hasError(&error) ? errorMessage(&error) : "failed without a message";
    return {};
}

// A one-colour GeoTIFF over the area rendered into the store `name` in the
// folder; a failed render fails the test. The store's path.
inline std::string colourStore(const fixtures::TempFolder& folder, const std::string& name, const Area& area,
                               const std::vector<int>& colour, const std::vector<std::string>& options)
{
    const std::string input = colourRaster(folder.file(name + ".tif"), area, colour);
    const std::string output = folder.file(name);
    EXPECT_EQ(renderStore(output, input, options), "") << name;
    return output;
}

// A stored address: zoom, column and the row as the map table holds it.
using Address = std::tuple<int, int, int>;

// Every address of the map table; with `gaps` only those pointing at the
// shared background, else only those with a tile of their own.
inline std::set<Address> addressesOf(const std::string& path, bool gaps = false)
{
    sqlite_testing::Inspector store(path);
    std::set<Address> addresses;
    const std::string condition = gaps ? "=" : "!=";
    for (const auto& row :
         store.rows("SELECT zoom_level, tile_column, tile_row FROM map WHERE tile_id " + condition + " 'background'"))
        addresses.emplace(std::stoi(row[0]), std::stoi(row[1]), std::stoi(row[2]));
    return addresses;
}

// The image bytes at a stored address; empty when there is none.
inline std::vector<uint8_t> tileBytes(const std::string& path, const Address& address)
{
    sqlite_testing::Inspector store(path);
    SqliteStatement query;
    EXPECT_EQ(query.prepare(store.database().get(),
                            "SELECT i.tile_data FROM map m JOIN images i ON m.tile_id = i.tile_id WHERE "
                            "m.zoom_level = ? AND m.tile_column = ? AND m.tile_row = ?;"),
              SQLITE_OK);
    query.bind(1, std::get<0>(address));
    query.bind(2, std::get<1>(address));
    query.bind(3, std::get<2>(address));
    if (query.step() != SQLITE_ROW) return {};
    const std::span<const uint8_t> bytes = query.columnBlob(0);
    return {bytes.begin(), bytes.end()};
}

// What a tile is stored as: "jpeg" or "webp", or "png" with its colour type.
inline std::string layoutOf(const std::vector<uint8_t>& bytes)
{
    const std::string kind = decoding::sniff(bytes);
    if (kind != "png") return kind;
    return "png" + std::to_string(decoding::readPng(bytes).colorType);
}

// The PNG with its header (IHDR) claiming another size, its checksum made
// to match: libpng reads the claim as the image's size.
inline std::vector<uint8_t> claimingSize(std::vector<uint8_t> png, uint32_t width, uint32_t height)
{
    const auto put = [&png](size_t at, uint32_t value) {
        for (size_t i = 0; i < 4; ++i) png[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    put(29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));  // over the chunk's type and data
    return png;
}

// Gives every image of the store the bytes, or only the image of the tile id.
inline void replaceImages(const std::string& path, const std::vector<uint8_t>& bytes, const std::string& tileId = {})
{
    sqlite_testing::Inspector store(path);
    SqliteStatement update;
    const std::string sql =
        "UPDATE images SET tile_data = ?" + (tileId.empty() ? std::string() : " WHERE tile_id = '" + tileId + "'");
    ASSERT_EQ(update.prepare(store.database().get(), sql.c_str()), SQLITE_OK);
    update.bind(1, std::span<const uint8_t>(bytes));
    ASSERT_EQ(update.step(), SQLITE_DONE);
}

// The metadata table as name -> value.
inline std::map<std::string, std::string> metadataOf(const std::string& path)
{
    sqlite_testing::Inspector store(path);
    std::map<std::string, std::string> metadata;
    for (const auto& row : store.rows("SELECT name, value FROM metadata")) metadata[row[0]] = row[1];
    return metadata;
}

// A "minX,minY,maxX,maxY" text of the metadata table.
inline Bounds boundsOf(const std::string& text)
{
    Bounds bounds;
    EXPECT_EQ(std::sscanf(text.c_str(), "%lf,%lf,%lf,%lf", &bounds.minX, &bounds.minY, &bounds.maxX, &bounds.maxY), 4)
        << text;
    return bounds;
}

// Gives the store two more tiles of zoom 20, in opposite corners of the
// world, and makes 20 its deepest zoom: the box between them holds 2^40
// addresses, far more than gap filling could ever fill.
inline void addFarApartDeepTiles(const std::string& path)
{
    sqlite_testing::Inspector(path).execute(
        "INSERT INTO map (zoom_level, tile_column, tile_row, tile_id) SELECT 20, 0, 0, tile_id FROM map "
        "WHERE tile_id != 'background' LIMIT 1;"
        "INSERT INTO map (zoom_level, tile_column, tile_row, tile_id) SELECT 20, 1048575, 1048575, tile_id FROM map "
        "WHERE tile_id != 'background' LIMIT 1;"
        "UPDATE metadata SET value = '20' WHERE name = 'maxzoom'");
}

// SQLite finds the file sound, and every map row has its image.
inline void expectConsistent(const std::string& path)
{
    sqlite_testing::Inspector store(path);
    EXPECT_EQ(store.text("PRAGMA integrity_check"), "ok") << path;
    EXPECT_EQ(store.number("SELECT COUNT(*) FROM map m LEFT JOIN images i ON m.tile_id = i.tile_id "
                           "WHERE i.tile_id IS NULL"),
              0)
        << path;
}

}  // namespace merge_testing
