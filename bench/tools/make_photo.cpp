// velmora-make-photo: the photographic input of the whole-run benchmark.
//
// usage: velmora-make-photo OUTPUT.tif SIZE EPSG WEST NORTH PIXEL_SIZE
//
// Writes a SIZE x SIZE RGB GeoTIFF (tiled 256 x 256, uncompressed) of
// synthetic photographic content (shading at several scales with grain, the
// benchmarks' "natural" content) in the given projected system, with its
// upper-left corner at (WEST, NORTH) and square pixels of PIXEL_SIZE units.
// The content is the same on every run.

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "support/bench_job.h"
#include "support/sample_tiles.h"

namespace {

constexpr int kStripRows = 256;

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fputs("usage: velmora-make-photo OUTPUT.tif SIZE EPSG WEST NORTH PIXEL_SIZE\n", stderr);
        return 2;
    }
    const std::string path = argv[1];
    const int size = std::atoi(argv[2]);
    const int epsg = std::atoi(argv[3]);
    const double west = std::atof(argv[4]), north = std::atof(argv[5]), pixel = std::atof(argv[6]);
    if (size <= 0 || pixel <= 0 || !bench::initialiseEngine()) return 2;

    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    const char* options[] = {"TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256", "BIGTIFF=IF_SAFER", nullptr};
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), size, size, 3, GDT_Byte, const_cast<char**>(options)));
    if (!dataset) return 1;
    double transform[6] = {west, pixel, 0.0, north, 0.0, -pixel};
    dataset->SetGeoTransform(transform);
    OGRSpatialReference srs;
    if (srs.importFromEPSG(epsg) != OGRERR_NONE) return 2;
    dataset->SetSpatialRef(&srs);

    // Strips are made in parallel, a few at a time, and written in order.
    const unsigned parallel = std::max(1u, std::thread::hardware_concurrency());
    int bands[3] = {1, 2, 3};
    for (int first = 0; first < size; first += kStripRows * static_cast<int>(parallel)) {
        std::vector<std::future<std::vector<uint8_t>>> strips;
        for (unsigned i = 0; i < parallel; ++i) {
            const int row = first + static_cast<int>(i) * kStripRows;
            if (row >= size) break;
            const int rows = std::min(kStripRows, size - row);
            strips.push_back(std::async(std::launch::async, [=] {
                return bench::rgbRows(bench::Content::kNatural, size, row, rows);
            }));
        }
        for (size_t i = 0; i < strips.size(); ++i) {
            const int row = first + static_cast<int>(i) * kStripRows;
            const int rows = std::min(kStripRows, size - row);
            std::vector<uint8_t> rgb = strips[i].get();
            if (dataset->RasterIO(GF_Write, 0, row, size, rows, rgb.data(), size, rows, GDT_Byte, 3, bands, 3,
                                  3 * static_cast<GSpacing>(size), 1, nullptr) != CE_None) {
                return 1;
            }
        }
    }
    return 0;
}
