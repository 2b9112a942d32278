// Window read and warp: tiles read from an input's warped dataset the way a
// render worker reads them (row of tiles by row of tiles, left to right),
// for a flat and a natural GeoTIFF in EPSG:4326 warped to Web Mercator, at
// zoom 6 (the source reduced to 0.89, GDAL's general resampling kernel) and
// zoom 7 (enlarged 1.78 times, its four-sample kernel).

#include <benchmark/benchmark.h>

#include <gdal_priv.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "job/inputs/input.h"
#include "job/tiling_job.h"
#include "render/loop/render_memory.h"
#include "render/pixels/tile_window.h"
#include "support/sample_tiles.h"

namespace {

constexpr int kWidth = 2048;
constexpr int kHeight = 1024;

// A tiled GeoTIFF of the content over 40 x 20 degrees near the equator, in a
// temporary folder removed with the object.
class SampleRaster {
public:
    explicit SampleRaster(bench::Content content)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora_bench_XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        folder_ = pattern;
        path_ = folder_ + "/" + bench::contentName(content) + ".tif";
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        const char* options[] = {"TILED=YES", nullptr};
        GDALDatasetUniquePtr dataset(
            driver->Create(path_.c_str(), kWidth, kHeight, 3, GDT_Byte, const_cast<char**>(options)));
        if (!dataset) return;
        double transform[6] = {-20.0, 40.0 / kWidth, 0.0, 10.0, 0.0, -20.0 / kHeight};
        dataset->SetGeoTransform(transform);
        OGRSpatialReference wgs84;
        wgs84.importFromEPSG(4326);
        dataset->SetSpatialRef(&wgs84);
        std::vector<uint8_t> rgb = bench::rgbImage(content, kWidth, kHeight);
        int bands[3] = {1, 2, 3};
        ok_ = dataset->RasterIO(GF_Write, 0, 0, kWidth, kHeight, rgb.data(), kWidth, kHeight, GDT_Byte, 3, bands,
                                3, 3 * kWidth, 1, nullptr) == CE_None;
    }
    ~SampleRaster()
    {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
    bool ok_ = false;
};

void BM_WindowReadAndWarp(benchmark::State& state)
{
    const auto content = static_cast<bench::Content>(state.range(0));
    const int resampling = static_cast<int>(state.range(1));
    const int zoom = static_cast<int>(state.range(2));
    SampleRaster raster(content);
    if (!raster.ok()) {
        state.SkipWithError("cannot write the sample raster");
        return;
    }
    // The memory settings of a run (block cache bound, allocator reuse).
    const RenderMemoryScope memory;
    TilingJob job;
    ErrorInfo error;
    job.setResampling(resampling);
    job.setZoomRange(ZoomRange{{ZoomValue::Absolute, zoom}, {ZoomValue::Absolute, zoom}});
    Input* input = job.addInput(raster.path(), &error);
    if (!input || job.prepare(&error) != 0) {
        state.SkipWithError(errorMessage(&error) ?: "cannot prepare the job");
        return;
    }
    GDALDatasetUniquePtr warped = input->createWarpedDataset(&error);
    if (!warped) {
        state.SkipWithError("cannot create the warped dataset");
        return;
    }
    const TileRange& range = input->prepared().baseRange;
    const int columns = range.maxColumn - range.minColumn + 1;
    const int rows = range.maxRow - range.minRow + 1;
    TileBufferPool pool(256, 256);
    int index = 0;
    int64_t tiles = 0;
    for (auto _ : state) {
        TileBufferPtr tile;
        if (readTileWindow(job, *input, *warped, pool, index % columns, (index / columns) % rows, &tile, &error) !=
            0) {
            state.SkipWithError("read failed");
            return;
        }
        tiles += tile ? 1 : 0;
        pool.release(std::move(tile));
        ++index;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    const char* kernel = resampling == 1 ? ", bilinear" : ", cubic";
    state.SetLabel(std::string(bench::contentName(content)) + kernel + ", zoom " +
                   std::to_string(input->prepared().maxZoom) + ", " + std::to_string(columns * rows) + " tiles");
}
BENCHMARK(BM_WindowReadAndWarp)->ArgsProduct({{0, 1}, {1, 2}, {6, 7}})->Unit(benchmark::kMillisecond);

}  // namespace
