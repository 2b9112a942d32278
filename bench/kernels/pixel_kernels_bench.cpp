// Per-tile pixel kernels: alpha scan, compositing and the 2 x 2 overview
// reduction, on 256 x 256 tiles.

#include <benchmark/benchmark.h>

#include <array>

#include "render/pixels/overview_tile.h"
#include "render/pixels/tile_compositing.h"
#include "support/sample_tiles.h"

namespace {

constexpr int kKernelTile = 256;

// The caller passes the bytes of one iteration; the total is scaled by the iteration count, which
// is final only once the timing loop has ended, so call this after the loop.
void setBytesProcessed(benchmark::State& state, size_t bytesPerIteration)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytesPerIteration));
}

// Opaque tiles are scanned to the end; a transparent one stops early.
void BM_AlphaScan(benchmark::State& state)
{
    TilingJob job;
    const bool transparent = state.range(0) != 0;
    TileBufferPtr tile = transparent ? bench::transparentTile(bench::Content::kNatural, kKernelTile, kKernelTile)
                                     : bench::opaqueTile(bench::Content::kNatural, kKernelTile, kKernelTile);
    for (auto _ : state) {
        bool empty = false;
        scanAlpha(job, *tile, &empty);
        benchmark::DoNotOptimize(empty);
    }
    state.SetLabel(transparent ? "transparent" : "opaque");
    // Counts one byte per pixel, 65,536 for a 256 x 256 tile, and counts the whole tile even when
    // the scan stops early.
    setBytesProcessed(state, tile->pixelCount());
}
BENCHMARK(BM_AlphaScan)->Arg(0)->Arg(1);

// A partly transparent tile over an opaque one, then over one with
// transparency (the full "over" operator).
void BM_Composite(benchmark::State& state)
{
    TilingJob job;
    const bool lowerTransparent = state.range(0) != 0;
    // Seed 3 against the default 1 of the lower tile. Its alpha ramp makes the compositing meet
    // clear, partial and opaque pixels in one tile.
    TileBufferPtr upper = bench::transparentTile(bench::Content::kNatural, kKernelTile, kKernelTile, 3);
    TileBufferPtr lowerTemplate = lowerTransparent ? bench::transparentTile(bench::Content::kFlat, kKernelTile, kKernelTile)
                                                   : bench::opaqueTile(bench::Content::kFlat, kKernelTile, kKernelTile);
    TileBuffer lower(kKernelTile, kKernelTile);
    for (auto _ : state) {
        state.PauseTiming();
        // Compositing writes its result into `lower`, so each iteration needs a fresh copy;
        // otherwise later iterations would blend over an already composited tile. The copy is kept
        // out of the measured time.
        lower = *lowerTemplate;
        state.ResumeTiming();
        compositeTileOver(job, *upper, lower);
        benchmark::DoNotOptimize(lower.planes());
    }
    state.SetLabel(lowerTransparent ? "over transparent" : "over opaque");
    // Four planes of the upper tile, 4 x 65,536 = 262,144 bytes; the lower tile is not counted.
    setBytesProcessed(state, 4 * upper->pixelCount());
}
BENCHMARK(BM_Composite)->Arg(0)->Arg(1);

// Four children into one parent, with average (1) or nearest (0)
// resampling, opaque or transparent children.
void BM_OverviewReduction(benchmark::State& state)
{
    TilingJob job;
    const int resampling = static_cast<int>(state.range(0));
    const bool transparent = state.range(1) != 0;
    job.setOverviewResampling(resampling);
    std::array<TileBufferPtr, 4> children;
    // Seeds 1 to 4 give the four children different pixels.
    for (uint32_t i = 0; i < children.size(); ++i) {
        children[i] = transparent ? bench::transparentTile(bench::Content::kNatural, kKernelTile, kKernelTile, i + 1)
                                  : bench::opaqueTile(bench::Content::kNatural, kKernelTile, kKernelTile, i + 1);
    }
    // Borrowed pointers: `children` keeps ownership and must outlive the loop.
    TileBuffer* const pointers[4] = {children[0].get(), children[1].get(), children[2].get(), children[3].get()};
    TileBufferPool pool(kKernelTile, kKernelTile);
    for (auto _ : state) {
        TileBufferPtr parent = buildOverviewTile(job, pool, pointers);
        benchmark::DoNotOptimize(parent->planes());
        // The parent goes back to the pool before the next iteration asks for one; both steps are
        // part of the measured time.
        pool.release(std::move(parent));
    }
    state.SetLabel(std::string(resampling == 1 ? "average" : "nearest") + (transparent ? ", transparent" : ", opaque"));
    // Input bytes only: four children of four planes, 16 x 65,536 = 1,048,576 per iteration.
    setBytesProcessed(state, 4 * 4 * children[0]->pixelCount());
}
BENCHMARK(BM_OverviewReduction)->Args({1, 0})->Args({1, 1})->Args({0, 0})->Args({0, 1});

}  // namespace
