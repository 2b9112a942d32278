/*
 * Gives a render worker one way to store tiles, whichever back end the job needs. create picks a
 * shared store handle or a folder sink; the writer then applies the resume and sparse rules,
 * passes the work to the sink and counts what it accepted. For folder output storeBackground has
 * to succeed before the first gap is filled. Nothing here is locked, so a writer must not be used
 * by two threads at once.
 */
#include "render/store/store_writer.h"

#include "job/options/option_types.h"
#include "job/tiling_job.h"
#include "render/store/folder_tile_sink.h"
#include "render/store/sqlite_tile_sink.h"

int normalizedStoreKind(int kind)
{
    return kind == kStoreCloud || kind == kStoreMobile ? kStoreMbtiles : kind;
}

std::unique_ptr<StoreWriter> StoreWriter::create(const TilingJob& job, TileStore* mainStore, ErrorInfo* error)
{
    const int kind = normalizedStoreKind(job.storeKind());
    std::string output;
    const bool hasOutput = job.outputPath(&output) == 0;
    if (kind != kStoreFolder) {
        // Writers do not open the store themselves; openMainStore must have run before.
        if (!mainStore) {
            setError(error, 1, 0, (hasOutput ? output : std::string("Output")) + ": The tile store is not open.");
            return nullptr;
        }
        std::unique_ptr<SqliteTileSink> sink = SqliteTileSink::open(job, kind, *mainStore, error);
        if (!sink) return nullptr;
        // The pointer is taken before the sink is moved away. It stays valid because the move
        // hands over ownership without moving the sink itself, and the writer keeps the sink for
        // its lifetime.
        TileStore* store = &sink->store();
        return std::unique_ptr<StoreWriter>(new StoreWriter(job, kind, std::move(sink), store));
    }
    if (!hasOutput) {
        setError(error, 2, 3);
        return nullptr;
    }
    return std::unique_ptr<StoreWriter>(
        new StoreWriter(job, kind, std::make_unique<FolderTileSink>(job, std::move(output)), nullptr));
}

StoreWriter::StoreWriter(const TilingJob& job, int kind, std::unique_ptr<TileSink> sink, TileStore* store)
    : job_(job), kind_(kind), sink_(std::move(sink)), store_(store)
{
    background_.reserve(kBackgroundCapacity);
}

StoreWriter::~StoreWriter() = default;

void StoreWriter::prepareBitmaps(int levelMaxZoom, std::span<const BitmapRange> ranges)
{
    sink_->beginPass(levelMaxZoom, ranges);
}

int StoreWriter::tileExists(int z, int x, int y, const std::string& extension) const
{
    // Without resume the sink is not asked, so a tile left from earlier counts as absent.
    if (job_.runFlags().resume == 0) return 0;
    return sink_->hasTile(z, x, y, extension) ? 1 : 0;
}

int StoreWriter::writeTile(std::span<const uint8_t> bytes, int z, int x, int y, const std::string& extension,
                           int opaque, ErrorInfo* error)
{
    // Just the value 1 counts as opaque; any other reaches the sink as false. The counters follow
    // a successful write, so a failed tile changes neither.
    if (sink_->writeTile(bytes, z, x, y, extension, opaque == 1, error) != 0) return -1;
    ++tileCount_;
    byteCount_ += bytes.size();
    return 0;
}

int StoreWriter::storeBackground(std::span<const uint8_t> bytes, const std::string& extension, ErrorInfo* error)
{
    // The sink goes first: if it refuses the background, the writer's copy, extension and flag
    // stay as they were.
    if (sink_->storeBackground(bytes, extension, error) != 0) return -1;
    background_.assign(bytes.begin(), bytes.end());
    backgroundExtension_ = extension;
    hasBackground_ = true;
    return 0;
}

int StoreWriter::writeBackgroundAt(int z, int x, int y, ErrorInfo* error)
{
    // A skipped gap is a success but is not counted. In a writer that was given no background the
    // extension is still empty here, which the SQLite lookup does not mind because it ignores it.
    if (job_.sparse() != 0 || tileExists(z, x, y, backgroundExtension_) != 0) return 0;
    // A tile store keeps its one background image, given to the first
    // worker's writer only; folder writers need their own copy.
    if (!hasBackground_ && kind_ == kStoreFolder) {
        setError(error, 1, 0, "The background tile for the gaps of the tile set is missing.");
        return -1;
    }
    // The sink reports what the gap added: a tile store gives 0, so there tileCount rises while
    // byteCount stays.
    uint64_t storedBytes = 0;
    if (sink_->writeBackgroundAt(z, x, y, background_, backgroundExtension_, &storedBytes, error) != 0) return -1;
    ++tileCount_;
    byteCount_ += storedBytes;
    return 0;
}

int StoreWriter::writeFile(std::span<const uint8_t> bytes, const std::string& name, ErrorInfo* error)
{
    return sink_->writeFile(bytes, name, error);
}

int StoreWriter::writeFile(std::string_view text, const std::string& name, ErrorInfo* error)
{
    return writeFile(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), name, error);
}
