#pragma once
// A reader of uncompressed vector tiles (the protocol-buffer tile format) for
// the tests: every layer with its extent, and every feature with its values
// as the tile stores them and its geometry commands.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace fixtures {

// Text, a real (stored as float or double), an integer (stored as int, uint
// or sint), or a flag.
using TileValue = std::variant<std::string, double, int64_t, bool>;

struct TileFeature {
    uint64_t id = 0;
    int type = 0;  // 1 point, 2 line, 3 polygon
    std::map<std::string, TileValue> values;
    std::vector<uint32_t> geometry;  // the encoded commands and parameters
};

struct TileLayer {
    int version = 0;
    std::string name;
    uint32_t extent = 4096;  // the format's default when the tile gives none
    std::vector<TileFeature> features;
};

// The layers of a tile; throws std::runtime_error on bytes that are no tile.
std::vector<TileLayer> decodeVectorTile(const std::string& bytes);

// The layer of that name; throws when the tile has none.
const TileLayer& tileLayerNamed(const std::vector<TileLayer>& layers, const std::string& name);

// The first point of a feature's geometry, in the layer's tile units.
std::pair<int64_t, int64_t> firstTilePoint(const TileFeature& feature);

}  // namespace fixtures
