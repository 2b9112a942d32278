// Geographic rasters whose longitudes run past 180 degrees, run through the
// real engine into the geodetic grid (-180..180): a world laid out from 0 to
// 360 degrees, as most global model grids are, and an image over 170..190
// degrees east. Each renders where it lies on the grid, every tile GDAL's
// warp tool covers written as gdalwarp warps it, and no other.

#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <string>

#include "testkit/fixtures.h"
#include "testkit/program_run.h"
#include "testkit/warp_reference.h"

namespace engine_antimeridian_inputs {

constexpr double kCellDegrees = 2.5;

// A raster of cells of kCellDegrees from `west` and `north`, `columns` by
// `rows`, whose red follows the cell's longitude round the world (the same
// place has the same red however the raster is laid out) and green its row.
std::string writeCells(const std::string& path, double west, double north, int columns, int rows)
{
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), columns, rows, 3, GDT_Byte, nullptr));
    EXPECT_TRUE(dataset) << path;
    fixtures::fillPixels(GDALDataset::ToHandle(dataset.get()), [&](int band, int x, int y) {
        const double longitude = std::fmod(west + (x + 0.5) * kCellDegrees + 540.0, 360.0);  // from -180
        const int cell = static_cast<int>(longitude / kCellDegrees);
        return static_cast<unsigned char>(band == 1 ? 20 + cell : band == 2 ? 20 + 2 * y : 90);
    });
    double transform[6] = {west, kCellDegrees, 0, north, 0, -kCellDegrees};
    dataset->SetGeoTransform(transform);
    OGRSpatialReference wgs84;
    wgs84.importFromEPSG(4326);
    dataset->SetSpatialRef(&wgs84);
    return path;
}

TEST(EngineAntimeridianInputs, RastersPastTheAntimeridianRenderEveryTileGdalwarpCovers)
{
    fixtures::TempFolder folder;
    const struct {
        const char* what;
        std::string input;
        int coveredTiles;  // of the 8 x 4 tiles of zoom 2, each 45 degrees
    } cases[] = {
        // Cell centres from 0 to 357.5 degrees, pole to pole: the whole grid.
        {"a world from 0 to 360 degrees", writeCells(folder.file("world360.tif"), -1.25, 90.0, 144, 72), 32},
        // 10 S..10 N: the first and last columns, two rows each.
        {"170 to 190 degrees east", writeCells(folder.file("across.tif"), 170.0, 10.0, 8, 8), 4},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = folder.file("tiles" + std::to_string(index++));
        const fixtures::ProgramResult result = fixtures::runProgram(
            VELMORA_ENGINE_PATH, {"-P", "2", "-preset", "geodetic", "-f", "png32", "-zoom", "0", "2", "-o", output, c.input},
            {folder.path(), {}});
        ASSERT_EQ(result.status, 0) << result.errors;
        int covered = 0;
        for (int x = 0; x < 8; ++x) {
            for (int y = 0; y < 4; ++y) {
                const std::string tile = output + "/2/" + std::to_string(x) + "/" + std::to_string(y) + ".png";
                const double west = -180.0 + 45.0 * x, north = 90.0 - 45.0 * y;
                const fixtures::RgbaImage reference =
                    fixtures::gdalwarpBox(c.input, "EPSG:4326", west, north - 45.0, west + 45.0, north, 256,
                                          {"-r", "bilinear"});
                ASSERT_TRUE(reference.ok());
                if (fixtures::coveredPixels(reference) > 0) ++covered;
                EXPECT_EQ(fixtures::tileAgainstWarp(tile, reference, 256), "");
            }
        }
        EXPECT_EQ(covered, c.coveredTiles);
    }
}

}  // namespace engine_antimeridian_inputs
