// Tile planes to and from spill files.

#include "render/loop/tile_spill.h"

#include <cstring>

namespace {

// Counts from the start of planes(), so alpha can be dropped only because it comes last: 256 x 256
// pixels give 196608 bytes, or 262144 with alpha.
size_t spilledBytes(const TileBuffer& tile, int hasTransparency)
{
    return (hasTransparency != 0 ? 4 : 3) * tile.pixelCount();
}

}  // namespace

int writeSpill(const TilingJob&, const TileBuffer& tile, FILE* stream)
{
    const size_t size = spilledBytes(tile, tile.hasTransparency);
    return std::fwrite(tile.planes(), 1, size, stream) == size ? 0 : -1;
}

int readSpill(const TilingJob&, TileBuffer& tile, int hasTransparency, FILE* stream)
{
    tile.hasTransparency = hasTransparency != 0 ? 1 : 0;
    const size_t size = spilledBytes(tile, hasTransparency);
    // On -1 the flag is already changed and the planes may be partly overwritten.
    if (std::fread(tile.planes(), 1, size, stream) != size) return -1;
    // Without this, alpha would keep whatever the buffer held before.
    if (hasTransparency == 0) std::memset(tile.alpha(), 255, tile.pixelCount());
    return 0;
}
