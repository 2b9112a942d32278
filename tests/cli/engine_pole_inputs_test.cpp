// Rasters that reach a pole, run through the real engine. Geographic ones
// that reach a little past it, into Mercator tiles: GDAL's warper reports
// each point past the pole that its transformer cannot take, and goes on, as
// GDAL's warp tool does. The run goes on too, and its tiles are the ones
// gdalwarp makes. A polar one that holds a pole inside its outline, cut or
// not, into Mercator and geodetic tiles: every tile gdalwarp covers is
// there, as gdalwarp makes it.

#include <gtest/gtest.h>

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "testkit/fixtures.h"
#include "testkit/program_run.h"
#include "testkit/vector_fixtures.h"
#include "testkit/warp_reference.h"

namespace engine_pole_inputs {

constexpr double kHalfWorldMetres = 20037508.342789244;
constexpr double kCellDegrees = 2.5;

// Where the raster lies: its west, north, east and south edges in degrees.
struct Edges {
    double west, north, east, south;
};

// A GeoTIFF of three bands whose red is 20 + `redStep` x the column, green
// 20 + `greenStep` x the row and blue 90, so that a misplaced pixel shows.
GDALDatasetUniquePtr writeGradient(const std::string& path, int width, int height, int redStep, int greenStep)
{
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), width, height, 3, GDT_Byte, nullptr));
    EXPECT_TRUE(dataset) << path;
    fixtures::fillPixels(GDALDataset::ToHandle(dataset.get()), [&](int band, int x, int y) {
        return static_cast<unsigned char>(band == 1 ? 20 + redStep * x : band == 2 ? 20 + greenStep * y : 90);
    });
    return dataset;
}

// A raster of cells of kCellDegrees over `edges` whose red follows the
// column and green the row, so that a misplaced pixel shows; placed by a
// geotransform, or, with `byPoints`, only by ground control points that put
// it over the same edges.
std::string writeWorld(const std::string& path, const Edges& edges, bool byPoints)
{
    const int width = static_cast<int>(std::lround((edges.east - edges.west) / kCellDegrees));
    const int height = static_cast<int>(std::lround((edges.north - edges.south) / kCellDegrees));
    GDALDatasetUniquePtr dataset = writeGradient(path, width, height, 1, 3);
    OGRSpatialReference wgs84;
    wgs84.importFromEPSG(4326);
    if (!byPoints) {
        double transform[6] = {edges.west, kCellDegrees, 0, edges.north, 0, -kCellDegrees};
        dataset->SetGeoTransform(transform);
        dataset->SetSpatialRef(&wgs84);
        return path;
    }
    // A grid of points over the image, its edges included.
    std::vector<std::pair<int, int>> pixels;
    for (const int x : {0, width / 3, 2 * width / 3, width}) {
        for (const int y : {0, height / 2, height}) pixels.emplace_back(x, y);
    }
    std::vector<std::string> ids;
    for (size_t i = 0; i < pixels.size(); ++i) ids.push_back(std::to_string(i + 1));
    std::vector<GDAL_GCP> points(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        const auto [x, y] = pixels[i];
        points[i] = {ids[i].data(), ids[i].data(), static_cast<double>(x), static_cast<double>(y),
                     edges.west + x * kCellDegrees, edges.north - y * kCellDegrees, 0.0};
    }
    EXPECT_EQ(dataset->SetGCPs(static_cast<int>(points.size()), points.data(), &wgs84), CE_None);
    return path;
}

// GDAL's warp tool warps each raster into the boxes of the zoom-1 tiles; the
// engine's run ends well and its tiles of zoom 1 are those.
TEST(EnginePoleInputs, RastersReachingPastAPoleRenderAsGdalwarpWarpsThem)
{
    fixtures::TempFolder folder;
    // Half a cell past each edge of the world.
    const Edges halfCellPast{-181.25, 91.25, 181.25, -91.25};
    // Cells centred from -180 to 177.5 degrees and from pole to pole, as the
    // grids of global models lie.
    const Edges cellCentres{-181.25, 91.25, 178.75, -91.25};
    const struct {
        const char* what;
        std::string input;
        std::vector<std::string> placing;  // the options that place the input, for both tools
    } cases[] = {
        {"half a cell past the poles", writeWorld(folder.file("half.tif"), halfCellPast, false), {}},
        {"cell centres from pole to pole", writeWorld(folder.file("cells.tif"), cellCentres, false), {}},
        {"points of order 1", writeWorld(folder.file("points1.tif"), halfCellPast, true), {"-order", "1"}},
        {"points of order 2", writeWorld(folder.file("points2.tif"), halfCellPast, true), {"-order", "2"}},
        {"points by thin plate spline", writeWorld(folder.file("spline.tif"), halfCellPast, true), {"-tps"}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = folder.file("tiles" + std::to_string(index++));
        std::vector<std::string> arguments{"-P", "2", "-f", "png32", "-zoom", "0", "1"};
        arguments.insert(arguments.end(), c.placing.begin(), c.placing.end());
        arguments.insert(arguments.end(), {"-o", output, c.input});
        const fixtures::ProgramResult result = fixtures::runProgram(VELMORA_ENGINE_PATH, arguments, {folder.path(), {}});
        EXPECT_EQ(result.status, 0) << result.errors;
        if (result.status != 0) continue;
        std::vector<std::string> warping{"-r", "bilinear"};
        warping.insert(warping.end(), c.placing.begin(), c.placing.end());
        for (int x = 0; x < 2; ++x) {
            for (int y = 0; y < 2; ++y) {
                const std::string tile = output + "/1/" + std::to_string(x) + "/" + std::to_string(y) + ".png";
                const fixtures::RgbaImage ours = fixtures::readRgba(tile);
                const fixtures::RgbaImage reference =
                    fixtures::gdalwarpBox(c.input, "EPSG:3857", (x - 1) * kHalfWorldMetres, -y * kHalfWorldMetres,
                                          x * kHalfWorldMetres, (1 - y) * kHalfWorldMetres, 256, warping);
                ASSERT_TRUE(ours.ok()) << tile;
                ASSERT_TRUE(reference.ok());
                // The raster covers the whole of each tile, the rows at the
                // poles' edges of the grid included.
                EXPECT_EQ(fixtures::coveredPixels(reference), 256 * 256) << tile;
                EXPECT_EQ(fixtures::coveredPixels(ours), 256 * 256) << tile;
                EXPECT_LE(fixtures::disagreeingPixels(ours, reference, 3), 256 * 2) << tile;
            }
        }
    }
}

// A polar stereographic raster (EPSG:3031 round the south pole, EPSG:3995
// round the north one) from -`half` to `half` metres each way, of `size`
// pixels each way.
std::string writePolarSquare(const std::string& path, int size, double half, int epsg)
{
    GDALDatasetUniquePtr dataset = writeGradient(path, size, size, 2, 2);
    double transform[6] = {-half, 2 * half / size, 0, half, 0, -2 * half / size};
    dataset->SetGeoTransform(transform);
    OGRSpatialReference polar;
    polar.importFromEPSG(epsg);
    dataset->SetSpatialRef(&polar);
    return path;
}

// The raster's pole lies inside it, where no edge of it reaches: in
// Mercator the rows of tiles south of its edges are its own. Each tile
// gdalwarp covers at the deepest zoom is written, as gdalwarp warps the
// raster (cut by the cutline when one is given) into its box; the others
// are not, or hold nothing.
TEST(EnginePoleInputs, ARasterRoundAPoleRendersEveryTileGdalwarpCovers)
{
    fixtures::TempFolder folder;
    constexpr double kHalf = 3000000.0;  // down to about 63 S at the edges' middles
    const std::string south = writePolarSquare(folder.file("south.tif"), 96, kHalf, 3031);
    const std::string north = writePolarSquare(folder.file("north.tif"), 96, kHalf, 3995);
    // A square of 56 % of the raster, the pole in its middle.
    constexpr double kCut = 0.75 * kHalf;
    fixtures::LayerSpec square{"square", 3031, wkbPolygon, {}, {}};
    square.features.push_back(
        {CPLSPrintf("POLYGON((%.0f %.0f,%.0f %.0f,%.0f %.0f,%.0f %.0f,%.0f %.0f))", -kCut, -kCut, -kCut, kCut, kCut,
                    kCut, kCut, -kCut, -kCut, -kCut),
         {}});
    const std::string cutline = fixtures::writeVectorLayers(folder.file("square.gpkg"), {square});
    struct Grid {
        std::vector<std::string> profile;  // the options that choose it
        const char* srs;
        double west, north, tileWidth;  // of the grid at the zoom compared
        int columns, rows;
        int coveredRows;  // the rows of tiles the raster reaches, down to the pole
    };
    // Mercator's rows from the equator to 66.5 S and on to 85 S, or north
    // (the world Mercator preset's rows lie about as far south); the geodetic
    // row from 45 S to the pole.
    const Grid mercator{{"-mercator"}, "EPSG:3857", -kHalfWorldMetres, kHalfWorldMetres, kHalfWorldMetres / 2, 4, 4, 2};
    const Grid worldMercator{{"-preset", "yandex"}, "EPSG:3395", -20037508.0, 20072865.0, 156543.0399 * 64, 4, 4, 2};
    const Grid geodetic{{"-preset", "geodetic"}, "EPSG:4326", -180.0, 90.0, 45.0, 8, 4, 1};
    const struct {
        const char* what;
        Grid grid;
        bool cut;
        const std::string& input;
    } cases[] = {
        {"Mercator", mercator, false, south},
        {"Mercator, cut", mercator, true, south},
        {"world Mercator preset", worldMercator, false, south},
        {"geodetic", geodetic, false, south},
        {"geodetic, cut", geodetic, true, south},
        {"Mercator, round the north pole", mercator, false, north},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = folder.file("tiles" + std::to_string(index++));
        std::vector<std::string> arguments{"-P", "2", "-f", "png32", "-zoom", "0", "2"};
        arguments.insert(arguments.end(), c.grid.profile.begin(), c.grid.profile.end());
        if (c.cut) arguments.insert(arguments.end(), {"-cutline_proj", cutline});
        arguments.insert(arguments.end(), {"-o", output, c.input});
        const fixtures::ProgramResult result = fixtures::runProgram(VELMORA_ENGINE_PATH, arguments, {folder.path(), {}});
        EXPECT_EQ(result.status, 0) << result.errors;
        if (result.status != 0) continue;
        std::vector<std::string> warping{"-r", "bilinear"};
        if (c.cut) warping.insert(warping.end(), {"-cutline", cutline});
        int covered = 0;
        for (int x = 0; x < c.grid.columns; ++x) {
            for (int y = 0; y < c.grid.rows; ++y) {
                const std::string tile = output + "/2/" + std::to_string(x) + "/" + std::to_string(y) + ".png";
                const double west = c.grid.west + x * c.grid.tileWidth;
                const double north = c.grid.north - y * c.grid.tileWidth;
                const fixtures::RgbaImage reference = fixtures::gdalwarpBox(
                    c.input, c.grid.srs, west, north - c.grid.tileWidth, west + c.grid.tileWidth, north, 256, warping);
                ASSERT_TRUE(reference.ok());
                if (fixtures::coveredPixels(reference) > 0) ++covered;
                EXPECT_EQ(fixtures::tileAgainstWarp(tile, reference, 256), "");
            }
        }
        EXPECT_EQ(covered, c.grid.coveredRows * c.grid.columns);
    }
}

}  // namespace engine_pole_inputs
