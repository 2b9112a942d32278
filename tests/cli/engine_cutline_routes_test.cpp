// One cutline file given to the job and given to the input, run through the
// real engine: the tiles are the same bytes, and each pixel is cut or kept
// as the cutline's polygons, carried into the input's pixels, say.

#include <gtest/gtest.h>

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testkit/fixtures.h"
#include "testkit/program_run.h"
#include "testkit/vector_fixtures.h"
#include "testkit/warp_reference.h"

namespace engine_cutline_routes {

namespace fs = std::filesystem;

const std::string kEngine = VELMORA_ENGINE_PATH;

constexpr int kRasterSize = 256;  // one tile of the grid laid on the raster
// Pixels this close to an edge of the polygons may go either way.
constexpr double kEdgeMargin = 1.5;

using Ring = std::vector<std::pair<double, double>>;

// A north-up raster of width x height pixels in the EPSG system from its
// north-west corner, with a value of its own in each band.
std::string writeNorthUp(const std::string& path, int epsg, int width, int height, double west, double north,
                         double pixelWidth, double pixelHeight)
{
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), width, height, 3, GDT_Byte, nullptr));
    double transform[6] = {west, pixelWidth, 0, north, 0, -pixelHeight};
    dataset->SetGeoTransform(transform);
    OGRSpatialReference srs;
    srs.importFromEPSG(epsg);
    dataset->SetSpatialRef(&srs);
    const int values[] = {90, 160, 220};
    for (int band = 1; band <= 3; ++band) dataset->GetRasterBand(band)->Fill(values[band - 1]);
    return path;
}

// A north-up raster of kRasterSize pixels each way in the EPSG system.
std::string writeRaster(const std::string& path, int epsg, double west, double north, double pixelSize)
{
    return writeNorthUp(path, epsg, kRasterSize, kRasterSize, west, north, pixelSize, pixelSize);
}

std::string polygonWkt(const Ring& ring)
{
    std::ostringstream text;
    text.precision(17);
    text << "POLYGON((";
    for (size_t i = 0; i < ring.size(); ++i) text << (i ? "," : "") << ring[i].first << " " << ring[i].second;
    text << "))";
    return text.str();
}

// A longitude, latitude box with a point every `step` degrees along its
// edges, closed.
Ring box(double west, double south, double east, double north, double step)
{
    Ring ring;
    const auto edge = [&](double x0, double y0, double x1, double y1) {
        const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(x1 - x0, y1 - y0) / step)));
        for (int i = 0; i < steps; ++i) ring.push_back({x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps});
    };
    edge(west, south, west, north);
    edge(west, north, east, north);
    edge(east, north, east, south);
    edge(east, south, west, south);
    ring.push_back(ring.front());
    return ring;
}

struct Scene {
    int epsg;
    double west;
    double north;
    double pixelSize;
};

// The ring carried vertex by vertex from WGS 84 into the scene's pixels.
Ring toPixels(const Ring& ring, const Scene& scene)
{
    OGRSpatialReference wgs84;
    OGRSpatialReference target;
    wgs84.SetWellKnownGeogCS("WGS84");
    target.importFromEPSG(scene.epsg);
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformation* transformation = OGRCreateCoordinateTransformation(&wgs84, &target);
    Ring pixels;
    for (auto [x, y] : ring) {
        EXPECT_TRUE(transformation->Transform(1, &x, &y));
        pixels.push_back({(x - scene.west) / scene.pixelSize, (scene.north - y) / scene.pixelSize});
    }
    OGRCoordinateTransformation::DestroyCT(transformation);
    return pixels;
}

double distanceToSegment(double x, double y, std::pair<double, double> a, std::pair<double, double> b)
{
    const double dx = b.first - a.first, dy = b.second - a.second;
    const double length = dx * dx + dy * dy;
    const double t = length > 0 ? std::clamp(((x - a.first) * dx + (y - a.second) * dy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(x - a.first - t * dx, y - a.second - t * dy);
}

// Even-odd rule: a ring that crosses itself encloses what it goes round an
// odd number of times.
bool evenOddInside(double x, double y, const Ring& ring)
{
    bool inside = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const auto [xi, yi] = ring[i];
        const auto [xj, yj] = ring[j];
        if ((yi > y) != (yj > y) && x < xj + (y - yj) * (xi - xj) / (yi - yj)) inside = !inside;
    }
    return inside;
}

struct Verdict {
    int kept = 0;      // pixels the rings hold, away from their edges
    int cut = 0;       // pixels outside, away from the edges
    int mismatch = 0;  // of those, the pixels the tile has otherwise
};

Verdict judge(const fixtures::RgbaImage& tile, const std::vector<Ring>& pixelRings)
{
    Verdict verdict;
    for (int row = 0; row < kRasterSize; ++row) {
        for (int column = 0; column < kRasterSize; ++column) {
            const double x = column + 0.5, y = row + 0.5;
            bool inside = false, nearEdge = false;
            for (const Ring& ring : pixelRings) {
                inside = inside || evenOddInside(x, y, ring);
                for (size_t i = 1; i < ring.size() && !nearEdge; ++i) {
                    nearEdge = distanceToSegment(x, y, ring[i - 1], ring[i]) < kEdgeMargin;
                }
            }
            if (nearEdge) continue;
            (inside ? verdict.kept : verdict.cut)++;
            if ((tile.at(column, row, 3) > 127) != inside) ++verdict.mismatch;
        }
    }
    return verdict;
}

std::vector<uint8_t> bytesOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Each cutline is given in WGS 84, another system than the input's. Its
// polygons are sound as given; "near" are those around the input, "far" are
// far away on the earth and cut nothing there. Each input is tiled on a grid
// laid on its own pixels, so that a tile pixel is an input pixel.
TEST(EngineCutlineRoutes, ACutlineCutsAlikeGivenToTheInputOrToTheJob)
{
    fixtures::TempFolder folder;
    Ring chord;  // along 80 S point by point, back along 70 S in one straight edge
    for (int longitude = -70; longitude <= 70; longitude += 5) chord.push_back({longitude, -80});
    chord.insert(chord.end(), {{70, -70}, {-70, -70}, {-70, -80}});
    const struct {
        const char* what;
        Scene scene;
        std::vector<Ring> near;
        std::vector<Ring> far;
        bool keepsEverything;  // the near polygons hold the whole input
    } cases[] = {
        {"a polygon the move into a polar system's pixels folds (its straight edge crosses the other)",
         {3031, -2048000, 2048000, 16000},
         {chord},
         {},
         false},
        {"a far polygon that a transverse Mercator system lays over the input",
         {32725, 220000, 9280000, 500},
         {box(-36, -8.5, -34.9, -6, 0.5)},
         {box(140, -5, 150, 5, 10)},
         false},
        {"an input whose top edge runs north of its corners",
         {3035, 2500000, 5596000, 16000},
         {box(-60, 20, 80, 85, 0.5)},
         {},
         true},
        {"an input across the antimeridian",
         {32760, 600000, 8307200, 1200},
         {box(170, -20, 180, -14, 0.5), box(-180, -20, -170, -14, 0.5)},
         {},
         true},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "case" + std::to_string(index++);
        const std::string raster = writeRaster(folder.file(name + ".tif"), c.scene.epsg, c.scene.west,
                                               c.scene.north, c.scene.pixelSize);
        fixtures::LayerSpec layer{"cutline", 4326, wkbPolygon, {}, {}};
        for (const Ring& ring : c.near) layer.features.push_back({polygonWkt(ring), {}});
        for (const Ring& ring : c.far) layer.features.push_back({polygonWkt(ring), {}});
        const std::string cutline = fixtures::writeVectorLayers(folder.file(name + ".geojson"), {layer}, "GeoJSON");

        const double east = c.scene.west + kRasterSize * c.scene.pixelSize;
        const double south = c.scene.north - kRasterSize * c.scene.pixelSize;
        const std::vector<std::string> grid = {
            "-custom", "-tiling_srs", "EPSG:" + std::to_string(c.scene.epsg), "-tiling_bbox",
            std::to_string(c.scene.west), std::to_string(south), std::to_string(east), std::to_string(c.scene.north),
            "-tiling_resolution", "from_input", "-P", "2"};
        std::vector<std::string> jobs = grid, own = grid;
        jobs.insert(jobs.end(), {"-cutline_proj", cutline, "-o", folder.file(name + "-job"), raster});
        own.insert(own.end(), {"-o", folder.file(name + "-own"), raster, "-cutline_proj", cutline});
        const fixtures::ProgramResult jobsRun = fixtures::runProgram(kEngine, jobs);
        EXPECT_EQ(jobsRun.status, 0) << jobsRun.errors;
        const fixtures::ProgramResult ownRun = fixtures::runProgram(kEngine, own);
        EXPECT_EQ(ownRun.status, 0) << ownRun.errors;
        if (jobsRun.status != 0 || ownRun.status != 0) continue;
        EXPECT_NE(ownRun.output.find("Projected cutline has different coordinate system than input file. "
                                     "Automatic transform was performed."),
                  std::string::npos)
            << ownRun.output;

        const std::string jobsTile = folder.file(name + "-job/0/0/0.png");
        EXPECT_TRUE(bytesOf(jobsTile) == bytesOf(folder.file(name + "-own/0/0/0.png"))) << "the two tiles differ";
        const fixtures::RgbaImage tile = fixtures::readRgba(jobsTile);
        if (!tile.ok() || tile.width != kRasterSize) {
            ADD_FAILURE() << jobsTile << " is not one tile over the input";
            continue;
        }
        std::vector<Ring> pixelRings;
        for (const Ring& ring : c.near) pixelRings.push_back(toPixels(ring, c.scene));
        const Verdict verdict = judge(tile, pixelRings);
        EXPECT_EQ(verdict.mismatch, 0) << verdict.kept << " kept, " << verdict.cut << " cut";
        EXPECT_GT(verdict.kept, 1000);
        if (c.keepsEverything) EXPECT_EQ(verdict.cut, 0);
        else EXPECT_GT(verdict.cut, 1000);
    }
}

struct LonLatBox {
    double west, south, east, north;
};
constexpr LonLatBox kWholeWorld{-180, -90, 180, 90};
constexpr double kMercatorEdge = 20037508.342789244;

// A raster in 4326 over `box`, or in 3857 over the square Mercator world,
// one value in each band.
std::string writeWorld(const std::string& path, int epsg, int width, int height, const LonLatBox& box = kWholeWorld)
{
    const LonLatBox area = epsg == 4326 ? box : LonLatBox{-kMercatorEdge, -kMercatorEdge, kMercatorEdge, kMercatorEdge};
    return writeNorthUp(path, epsg, width, height, area.west, area.north, (area.east - area.west) / width,
                        (area.north - area.south) / height);
}

// A rectangle in a projected system, and how each pixel of the Mercator
// grid at `zoom` should come out: covered when its centre, carried into that
// system, lies inside the rectangle and on the raster's `box`; pixels within
// `margin` of the rectangle's sides (in that system's metres) or a degree of
// the box's may go either way.
struct PolarRectangle {
    int epsg;
    double minX, minY, maxX, maxY;
};

constexpr int kWorldZoom = 2;
constexpr int kWorldPixels = 256 << kWorldZoom;

Verdict judgeWorld(const std::string& folder, const PolarRectangle& rectangle, double margin, const LonLatBox& box)
{
    OGRSpatialReference wgs84, target;
    wgs84.SetWellKnownGeogCS("WGS84");
    target.importFromEPSG(rectangle.epsg);
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformation* transformation = OGRCreateCoordinateTransformation(&wgs84, &target);
    constexpr int kTiles = kWorldPixels / 256;
    std::vector<fixtures::RgbaImage> tiles(kTiles * kTiles);  // missing ones stay empty: transparent
    for (int tile = 0; tile < kTiles * kTiles; ++tile) {
        const std::string path = folder + "/" + std::to_string(kWorldZoom) + "/" + std::to_string(tile % kTiles) +
                                 "/" + std::to_string(tile / kTiles) + ".png";
        if (fs::exists(path)) tiles[tile] = fixtures::readRgba(path);
    }
    Verdict verdict;
    std::vector<double> xs(kWorldPixels), ys(kWorldPixels);
    for (int row = 0; row < kWorldPixels; ++row) {
        // The Mercator grid's rows by the spherical formula.
        const double northing = kMercatorEdge * (1 - 2 * (row + 0.5) / kWorldPixels);
        const double latitude = std::atan(std::sinh(northing / 6378137.0)) * 180 / M_PI;
        for (int column = 0; column < kWorldPixels; ++column) {
            xs[column] = -180 + 360 * (column + 0.5) / kWorldPixels;
            ys[column] = latitude;
        }
        std::vector<int> success(kWorldPixels);
        transformation->Transform(kWorldPixels, xs.data(), ys.data(), nullptr, success.data());
        for (int column = 0; column < kWorldPixels; ++column) {
            const double lon = -180 + 360 * (column + 0.5) / kWorldPixels;
            const double boxGap = std::min({std::fabs(lon - box.west), std::fabs(lon - box.east),
                                            std::fabs(latitude - box.south), std::fabs(latitude - box.north)});
            const bool onBox = lon > box.west && lon < box.east && latitude > box.south && latitude < box.north;
            if (!success[column] || boxGap < 1.0) continue;
            const double x = xs[column], y = ys[column];
            const double gap = std::min({std::fabs(x - rectangle.minX), std::fabs(x - rectangle.maxX),
                                         std::fabs(y - rectangle.minY), std::fabs(y - rectangle.maxY)});
            if (gap < margin) continue;
            const bool inside =
                onBox && x > rectangle.minX && x < rectangle.maxX && y > rectangle.minY && y < rectangle.maxY;
            (inside ? verdict.kept : verdict.cut)++;
            const fixtures::RgbaImage& tile = tiles[(row / 256) * kTiles + column / 256];
            const bool covered = tile.ok() && tile.at(column % 256, row % 256, 3) > 127;
            if (covered != inside) ++verdict.mismatch;
        }
    }
    OGRCoordinateTransformation::DestroyCT(transformation);
    return verdict;
}

// A polar region (a square round a pole given by its four corners, a box
// across the antimeridian) over a world raster cuts what it covers, on
// either route, in 4326 and in Mercator alike: each pixel of zoom 2 is
// judged by carrying its centre into the cutline's own system.
TEST(EngineCutlineRoutes, ACutlineRoundAPoleOrAcrossTheAntimeridianCutsWhatItCoversOverAWorldRaster)
{
    fixtures::TempFolder folder;
    const std::string geographic = writeWorld(folder.file("world4326.tif"), 4326, 720, 360);
    const std::string mercator = writeWorld(folder.file("world3857.tif"), 3857, 512, 512);
    // The cutline, cut to this raster's footprint first, runs through the pole.
    const LonLatBox sector{-180, -90, -80, -60};
    const std::string partial = writeWorld(folder.file("sector.tif"), 4326, 200, 60, sector);
    const struct {
        const char* what;
        PolarRectangle rectangle;
        std::string raster;
        LonLatBox box;
    } cases[] = {
        {"a square round the south pole over 4326", {3031, -2e6, -2e6, 2e6, 2e6}, geographic, kWholeWorld},
        {"a box across the antimeridian at 76 S over 4326", {3031, -5e5, -1928442, 5e5, -1128442}, geographic,
         kWholeWorld},
        {"a square round the south pole over a sector of 4326", {3031, -2e6, -2e6, 2e6, 2e6}, partial, sector},
        {"a square round the north pole over Mercator", {3413, -2e6, -2e6, 2e6, 2e6}, mercator, kWholeWorld},
        {"a box across the antimeridian at 76 S over Mercator", {3031, -5e5, -1928442, 5e5, -1128442}, mercator,
         kWholeWorld},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "world" + std::to_string(index++);
        const PolarRectangle& r = c.rectangle;
        const Ring corners = {{r.minX, r.minY}, {r.minX, r.maxY}, {r.maxX, r.maxY}, {r.maxX, r.minY}, {r.minX, r.minY}};
        const fixtures::LayerSpec layer{"cutline", r.epsg, wkbPolygon, {}, {{polygonWkt(corners), {}}}};
        const std::string cutline = fixtures::writeVectorLayers(folder.file(name + ".gpkg"), {layer}, "GPKG");
        const std::vector<std::string> common = {"-P", "2", "-zoom", "0", std::to_string(kWorldZoom)};
        std::vector<std::string> jobs = common, own = common;
        jobs.insert(jobs.end(), {"-cutline_proj", cutline, "-o", folder.file(name + "-job"), c.raster});
        own.insert(own.end(), {"-o", folder.file(name + "-own"), c.raster, "-cutline_proj", cutline});
        for (const auto& [route, arguments] : {std::pair{"job", jobs}, std::pair{"own", own}}) {
            SCOPED_TRACE(route);
            const fixtures::ProgramResult run = fixtures::runProgram(kEngine, arguments);
            ASSERT_EQ(run.status, 0) << run.errors;
            const Verdict verdict = judgeWorld(folder.file(name + "-" + route), r, 80000, c.box);
            EXPECT_EQ(verdict.mismatch, 0) << verdict.kept << " kept, " << verdict.cut << " cut";
            EXPECT_GT(verdict.kept, 3000);
            EXPECT_GT(verdict.cut, 3000);
        }
    }
}

// A polygon that holds both poles cannot be laid out in longitude,
// latitude: it is refused naming it, and no tile set is left.
TEST(EngineCutlineRoutes, ACutlineHoldingBothPolesIsRefusedNamingIt)
{
    fixtures::TempFolder folder;
    const std::string raster = writeWorld(folder.file("world.tif"), 4326, 360, 180);
    OGRSpatialReference equatorial;
    equatorial.importFromProj4("+proj=aeqd +lat_0=0 +lon_0=0 +datum=WGS84 +units=m +no_defs");
    char* wkt = nullptr;
    equatorial.exportToWkt(&wkt);
    const Ring square = {{-1.2e7, -1.2e7}, {-1.2e7, 1.2e7}, {1.2e7, 1.2e7}, {1.2e7, -1.2e7}, {-1.2e7, -1.2e7}};
    const fixtures::LayerSpec layer{"cutline", 0, wkbPolygon, {}, {{polygonWkt(square), {}}}, wkt};
    CPLFree(wkt);
    const std::string cutline = fixtures::writeVectorLayers(folder.file("both.gpkg"), {layer}, "GPKG");
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "own" : "job");
        const std::string output = folder.file(own ? "own" : "job");
        std::vector<std::string> arguments = {"-zoom", "0", "1"};
        if (!own) arguments.insert(arguments.end(), {"-cutline_proj", cutline});
        arguments.insert(arguments.end(), {"-o", output, raster});
        if (own) arguments.insert(arguments.end(), {"-cutline_proj", cutline});
        const fixtures::ProgramResult run = fixtures::runProgram(kEngine, arguments);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.errors.find("Cutline " + cutline + " is not a valid polygon"), std::string::npos) << run.errors;
        EXPECT_FALSE(fs::exists(output));
    }
}

}  // namespace engine_cutline_routes
