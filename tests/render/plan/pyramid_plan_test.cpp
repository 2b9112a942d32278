// Plans of real-world shapes of data: the tile-range table of inputs whose
// zoom ranges leave a gap, the antimeridian of a UTM zone 60 image, and the
// native zooms of geographic worlds that reach past Web Mercator's latitudes.

#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <string>
#include <vector>

#include "job/tiling_job.h"
#include "testkit/fixtures.h"

namespace {

using fixtures::TempFolder;

const std::vector<double> kMercatorWorld{-180, -85.0511287798066, 180, 85.0511287798066};

bool sameRange(const TileRange& a, const TileRange& b)
{
    return a.minColumn == b.minColumn && a.minRow == b.minRow && a.maxColumn == b.maxColumn && a.maxRow == b.maxRow;
}

class PyramidPlan : public testing::Test {
protected:
    // A compressed one-value GeoTIFF: big sizes cost little.
    Input* add(const std::string& name, int epsg, std::vector<double> bounds, int width, int height)
    {
        const std::string path = folder.file(name);
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        const char* options[] = {"COMPRESS=DEFLATE", nullptr};
        {
            GDALDatasetUniquePtr dataset(
                driver->Create(path.c_str(), width, height, 1, GDT_Byte, const_cast<char**>(options)));
            double transform[6] = {bounds[0], (bounds[2] - bounds[0]) / width, 0,
                                   bounds[3], 0, -(bounds[3] - bounds[1]) / height};
            dataset->SetGeoTransform(transform);
            OGRSpatialReference srs;
            srs.importFromEPSG(epsg);
            dataset->SetSpatialRef(&srs);
            dataset->GetRasterBand(1)->Fill(90);
        }
        Input* input = job.addInput(path, &error);
        EXPECT_NE(input, nullptr) << errorMessage(&error);
        return input;
    }

    TempFolder folder;
    TilingJob job;
    ErrorInfo error;
};

TEST_F(PyramidPlan, FinerInputFillsTheTableDownToTheJobsMinimumZoom)
{
    Input* world = add("world.tif", 4326, kMercatorWorld, 512, 512);
    Input* scene = add("scene.tif", 4326, {14.0, 50.0, 14.08, 50.05}, 256, 256);
    ASSERT_EQ(job.prepare(&error), 0) << errorMessage(&error);
    ASSERT_EQ(world->prepared().maxZoom, 1);
    ASSERT_EQ(scene->prepared().minZoom, 12);
    EXPECT_EQ(job.plan().minZoom, 0);
    EXPECT_EQ(job.plan().maxZoom, 12);
    for (int zoom = 2; zoom <= 12; ++zoom) {
        // Above the world's zooms only the scene's tiles are planned.
        EXPECT_TRUE(sameRange(job.plan().ranges[static_cast<size_t>(zoom)], scene->prepared().ranges[static_cast<size_t>(zoom)]))
            << zoom;
    }
    for (int zoom = 0; zoom <= 1; ++zoom) {
        EXPECT_TRUE(sameRange(job.plan().ranges[static_cast<size_t>(zoom)], world->prepared().ranges[static_cast<size_t>(zoom)]))
            << zoom;
    }
    double tiles = 1 + 4;
    for (int zoom = 2; zoom <= 12; ++zoom) {
        const TileRange& range = scene->prepared().ranges[static_cast<size_t>(zoom)];
        tiles += double(range.maxColumn - range.minColumn + 1) * (range.maxRow - range.minRow + 1);
    }
    EXPECT_EQ(job.plan().tileCount, tiles);
}

TEST_F(PyramidPlan, UtmZone60ImageAcrossTheAntimeridianIsPlannedAtItsOwnZooms)
{
    // 173 E to 179 W along the equator (0 to 4 N), in UTM zone 60 north.
    Input* input = add("fiji.tif", 32660, {54535.7012635849, 0, 944382.861997762, 443210.781940271}, 256, 256);
    ASSERT_EQ(job.prepare(&error), 0) << errorMessage(&error);
    EXPECT_TRUE(input->prepared().crossesAntimeridian);
    EXPECT_TRUE(job.preparedGrid()->crossesAntimeridian);
    EXPECT_EQ(input->prepared().nativeMaxZoom, 5);
    EXPECT_EQ(job.plan().minZoom, 5);
    // About 8 x 4 degrees: a few tiles at zoom 5, not a row round the world.
    EXPECT_LE(job.plan().tileCount, 4);
}

TEST_F(PyramidPlan, GeographicWorldPastMercatorLatitudesGetsTheZoomsOfItsData)
{
    // 2048 x 1024 over -90..90: 0.176 degree pixels, about 19.6 km on the
    // equator, which zoom 2 (39 km) shows and zoom 3 (19.6 km) would not
    // need; gdal2tiles.py picks 0-2 as well.
    Input* world = add("world.tif", 4326, {-180, -90, 180, 90}, 2048, 1024);
    ASSERT_EQ(job.prepare(&error), 0) << errorMessage(&error);
    EXPECT_EQ(world->prepared().nativeMaxZoom, 2);
    EXPECT_EQ(world->prepared().nativeMinZoom, 0);
}

TEST_F(PyramidPlan, InputsWithinMercatorLatitudesKeepTheirZooms)
{
    struct Case {
        const char* name;
        int epsg;
        std::vector<double> bounds;
        int width, height;
        int nativeMin, nativeMax;
    };
    const Case cases[] = {
        {"utm.tif", 32633, {400000, 5584640, 415360, 5600000}, 512, 512, 10, 11},  // 30 m pixels in UTM 33
        {"mercator-world.tif", 4326, kMercatorWorld, 2048, 1024, 0, 2},
        {"europe.tif", 4326, {-10, 35, 30, 70}, 1024, 1024, 2, 4},
    };
    for (const Case& c : cases) {
        TilingJob single;
        ErrorInfo failure;
        ASSERT_NE(single.addInput(add(c.name, c.epsg, c.bounds, c.width, c.height)->path(), &failure), nullptr);
        ASSERT_EQ(single.prepare(&failure), 0) << errorMessage(&failure);
        EXPECT_EQ(single.input(0)->prepared().nativeMinZoom, c.nativeMin) << c.name;
        EXPECT_EQ(single.input(0)->prepared().nativeMaxZoom, c.nativeMax) << c.name;
    }
}

}  // namespace
