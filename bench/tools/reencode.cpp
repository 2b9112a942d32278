// velmora-reencode: the encoding floor of a produced tile set.
//
// usage: velmora-reencode [-j THREADS] FORMAT_OPTIONS... PATH
//
// Decodes every tile of PATH (a folder of tile files, or an MBTiles file)
// and encodes its pixels again with the tiler's encoder and the given format
// options ("-f png32", "-f jpg", ...), the settings the tile set was made
// with. The CPU time of the encode calls alone, summed over the threads, is
// the least time any tiler needs to produce those tiles. Fully transparent
// tiles are the gap-filling background, which the tiler encodes once, so
// they count once. Prints one line:
//   tiles <count> identical <count> encode_cpu_s <seconds>
// where identical counts tiles whose new bytes equal the stored ones (every
// PNG tile should; JPEG is lossy and never does).

#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render/encode/tile_encoder.h"
#include "support/bench_job.h"
#include "testkit/image_decoding.h"

namespace {

using Bytes = std::vector<uint8_t>;

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool isTileFile(const std::filesystem::path& path)
{
    const std::string extension = path.extension().string();
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".webp";
}

std::vector<Bytes> tilesOfFolder(const std::string& folder)
{
    std::vector<Bytes> tiles;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || !isTileFile(entry.path())) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        tiles.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return tiles;
}

// The distinct images of a tiler store (its images table), else the rows of
// a plain MBTiles tiles table.
std::vector<Bytes> tilesOfMbtiles(const std::string& path, std::string* problem)
{
    std::vector<Bytes> tiles;
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        *problem = "cannot open " + path;
        sqlite3_close(raw);
        return tiles;
    }
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    const bool hasImages = sqlite3_table_column_metadata(db.get(), nullptr, "images", "tile_data", nullptr, nullptr,
                                                         nullptr, nullptr, nullptr) == SQLITE_OK;
    const char* query = hasImages ? "SELECT tile_data FROM images" : "SELECT tile_data FROM tiles";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db.get(), query, -1, &statement, nullptr) != SQLITE_OK) {
        *problem = std::string("cannot read tiles: ") + sqlite3_errmsg(db.get());
        return tiles;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement, 0));
        tiles.emplace_back(data, data + sqlite3_column_bytes(statement, 0));
    }
    sqlite3_finalize(statement);
    return tiles;
}

// Decoded RGBA of a tile, empty when it cannot be decoded.
bool decodeTile(const Bytes& bytes, int* width, int* height, std::vector<uint8_t>* rgba)
{
    const std::string kind = decoding::sniff(bytes);
    if (kind == "png") {
        decoding::Png png = decoding::readPng(bytes);
        *width = png.width, *height = png.height, *rgba = std::move(png.rgba);
        return png.ok;
    }
    if (kind == "jpeg") {
        decoding::Jpeg jpeg = decoding::readJpeg(bytes);
        *width = jpeg.width, *height = jpeg.height, *rgba = std::move(jpeg.rgba);
        return jpeg.ok;
    }
    if (kind == "webp") {
        decoding::Webp webp = decoding::readWebp(bytes);
        *width = webp.width, *height = webp.height, *rgba = std::move(webp.rgba);
        return webp.ok;
    }
    return false;
}

void toPlanes(const std::vector<uint8_t>& rgba, TileBuffer& tile)
{
    bool opaque = true;
    for (size_t i = 0; i < tile.pixelCount(); ++i) {
        tile.red()[i] = rgba[4 * i];
        tile.green()[i] = rgba[4 * i + 1];
        tile.blue()[i] = rgba[4 * i + 2];
        tile.alpha()[i] = rgba[4 * i + 3];
        opaque = opaque && rgba[4 * i + 3] == 255;
    }
    tile.hasTransparency = opaque ? 0 : 1;
}

bool fullyTransparent(const std::vector<uint8_t>& rgba)
{
    for (size_t i = 3; i < rgba.size(); i += 4) {
        if (rgba[i] != 0) return false;
    }
    return true;
}

struct Totals {
    std::atomic<int64_t> tiles{0};
    std::atomic<int64_t> identical{0};
    std::atomic<int64_t> undecodable{0};
    std::atomic<bool> backgroundSeen{false};
    std::mutex mutex;
    double cpuSeconds = 0.0;
    std::string failure;
};

void encodeShare(const TilingJob& job, const std::vector<Bytes>& tiles, std::atomic<size_t>& next, Totals& totals)
{
    std::unique_ptr<TileEncoder> encoder;
    std::unique_ptr<TileBuffer> tile;
    std::vector<uint8_t> rgba, encoded;
    double cpu = 0.0;
    for (size_t i = next++; i < tiles.size(); i = next++) {
        int width = 0, height = 0;
        if (!decodeTile(tiles[i], &width, &height, &rgba)) {
            ++totals.undecodable;
            continue;
        }
        if (fullyTransparent(rgba) && totals.backgroundSeen.exchange(true)) continue;
        if (!tile || tile->width() != width || tile->height() != height) {
            tile = std::make_unique<TileBuffer>(width, height);
            encoder = std::make_unique<TileEncoder>(job, width, height);
        }
        toPlanes(rgba, *tile);
        const double start = threadCpuSeconds();
        const int result = encoder->encode(*tile, &encoded);
        cpu += threadCpuSeconds() - start;
        if (result != 0) {
            std::lock_guard lock(totals.mutex);
            totals.failure = encoder->lastFailure().message;
            continue;
        }
        ++totals.tiles;
        if (encoded == tiles[i]) ++totals.identical;
    }
    std::lock_guard lock(totals.mutex);
    totals.cpuSeconds += cpu;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    if (words.size() >= 2 && words[0] == "-j") {
        threads = static_cast<unsigned>(std::max(1, std::atoi(words[1].c_str())));
        words.erase(words.begin(), words.begin() + 2);
    }
    if (words.empty()) {
        std::fputs("usage: velmora-reencode [-j THREADS] FORMAT_OPTIONS... PATH\n", stderr);
        return 2;
    }
    const std::string path = words.back();
    words.pop_back();
    if (!bench::initialiseEngine()) return 1;
    TilingJob job;
    if (!bench::applyFormatOptions(job, words)) {
        std::fputs("velmora-reencode: bad format options\n", stderr);
        return 2;
    }
    std::string problem;
    const std::vector<Bytes> tiles =
        std::filesystem::is_directory(path) ? tilesOfFolder(path) : tilesOfMbtiles(path, &problem);
    if (!problem.empty()) {
        std::fprintf(stderr, "velmora-reencode: %s\n", problem.c_str());
        return 1;
    }
    Totals totals;
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i) pool.emplace_back([&] { encodeShare(job, tiles, next, totals); });
    for (auto& thread : pool) thread.join();
    if (!totals.failure.empty()) std::fprintf(stderr, "velmora-reencode: encoding failed: %s\n", totals.failure.c_str());
    if (totals.undecodable > 0) std::fprintf(stderr, "velmora-reencode: %lld tiles not decodable\n", static_cast<long long>(totals.undecodable.load()));
    std::printf("tiles %lld identical %lld encode_cpu_s %.2f\n", static_cast<long long>(totals.tiles.load()),
                static_cast<long long>(totals.identical.load()), totals.cpuSeconds);
    return totals.failure.empty() ? 0 : 1;
}
