#pragma once
// Gzip compression of one vector tile. The same bytes always give the same
// compressed bytes (no time stamp, fixed settings), so a tile set is
// byte-identical whatever the number of workers that made it.

#include <cstdint>
#include <span>
#include <vector>

// Replaces `out` by the gzip stream of `tile`. 0, or -1 when zlib fails.
int gzipVectorTile(std::span<const uint8_t> tile, std::vector<uint8_t>& out);
