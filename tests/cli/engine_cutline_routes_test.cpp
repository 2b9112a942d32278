// One cutline file given to the job and given to the input, run through the
// real engine: the tiles are the same bytes, and each pixel is cut or kept
// as the cutline's polygons, carried into the input's pixels, say.

#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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

// A north-up raster of kRasterSize pixels each way in the EPSG system, with a
// value of its own in each band.
std::string writeRaster(const std::string& path, int epsg, double west, double north, double pixelSize)
{
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), kRasterSize, kRasterSize, 3, GDT_Byte, nullptr));
    double transform[6] = {west, pixelSize, 0, north, 0, -pixelSize};
    dataset->SetGeoTransform(transform);
    OGRSpatialReference srs;
    srs.importFromEPSG(epsg);
    dataset->SetSpatialRef(&srs);
    const int values[] = {90, 160, 220};
    for (int band = 1; band <= 3; ++band) dataset->GetRasterBand(band)->Fill(values[band - 1]);
    return path;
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

}  // namespace engine_cutline_routes
