// Each tile encoder on a flat (map) and a natural (photographic) 256 x 256
// tile, with the settings the tiler uses (libpng and zlib defaults, JPEG
// quality 85, the WebP defaults).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "render/encode/tile_encoder.h"
#include "support/bench_job.h"
#include "support/sample_tiles.h"

namespace {

constexpr int kTile = 256;

struct EncoderCase {
    const char* format;  // the "-f" word
    bool transparent;    // a tile with an alpha edge instead of an opaque one
};

constexpr EncoderCase kCases[] = {
    {"jpg", false},    {"png24", false},  {"png32", false}, {"png32", true},  {"png8", false},
    {"png8a", true},   {"png8q", false},  {"webp24", false}, {"webp32", true},
};

void BM_Encode(benchmark::State& state)
{
    const EncoderCase& encoderCase = kCases[state.range(0)];
    const auto content = static_cast<bench::Content>(state.range(1));
    TilingJob job;
    if (!bench::applyFormatOptions(job, {"-f", encoderCase.format})) {
        state.SkipWithError("unknown format");
        return;
    }
    TileEncoder encoder(job, kTile, kTile);
    TileBufferPtr tile = encoderCase.transparent ? bench::transparentTile(content, kTile, kTile)
                                                 : bench::opaqueTile(content, kTile, kTile);
    std::vector<uint8_t> encoded;
    for (auto _ : state) {
        if (encoder.encode(*tile, &encoded) != 0) {
            state.SkipWithError(encoder.lastFailure().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(encoded.data());
    }
    state.SetLabel(std::string(encoderCase.format) + (encoderCase.transparent ? " transparent " : " opaque ") +
                   bench::contentName(content) + ", " + std::to_string(encoded.size()) + " bytes");
}
BENCHMARK(BM_Encode)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(kCases) - 1, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
