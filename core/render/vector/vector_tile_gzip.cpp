/*
 * Compresses a tile in one zlib call, into a buffer sized beforehand for the worst case and cut to
 * the real length afterwards.
 */
#include "render/vector/vector_tile_gzip.h"

#include <zlib.h>

namespace {

constexpr int kGzipWindowBits = 15 + 16;  // the largest window, with a gzip header
constexpr int kMemoryLevel = 8;

// Ends the stream whatever happens.
struct DeflateStream {
    z_stream stream{};
    bool started = false;
    ~DeflateStream()
    {
        if (started) deflateEnd(&stream);
    }
};

}  // namespace

int gzipVectorTile(std::span<const uint8_t> tile, std::vector<uint8_t>& out)
{
    DeflateStream deflate;
    if (deflateInit2(&deflate.stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return -1;
    deflate.started = true;
    // Asked after deflateInit2, because the bound depends on the stream's settings.
    out.resize(deflateBound(&deflate.stream, static_cast<uLong>(tile.size())));
    deflate.stream.next_in = const_cast<Bytef*>(tile.data());
    deflate.stream.avail_in = static_cast<uInt>(tile.size());
    deflate.stream.next_out = out.data();
    deflate.stream.avail_out = static_cast<uInt>(out.size());
    // The global qualifier is needed because the local variable hides zlib's function. Z_OK would
    // mean unfinished output, so it counts as a failure too.
    if (::deflate(&deflate.stream, Z_FINISH) != Z_STREAM_END) return -1;
    out.resize(deflate.stream.total_out);
    return 0;
}
