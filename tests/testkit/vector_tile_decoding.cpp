/*
 * Decodes vector tile bytes into plain structs that tests can compare. Message is a cursor over
 * one protocol-buffer message; nested messages are read by a new cursor over the length-delimited
 * bytes of the outer one. Control goes from the tile to its layers, then to features and values,
 * and a layer's tags are resolved once its whole message has been read. After next() the caller
 * must read or skip exactly that field, or the cursor loses its place. Malformed input that is
 * detected raises std::runtime_error.
 */
#include "testkit/vector_tile_decoding.h"

#include <cstring>
#include <stdexcept>
#include <string_view>

namespace fixtures {

namespace {

enum WireType { kVarint = 0, kFixed64 = 1, kBytes = 2, kFixed32 = 5 };

// One protocol-buffer message, read field by field.
class Message {
public:
    // The view does not own its bytes, so the buffer must outlive the cursor and the views it
    // hands out.
    explicit Message(std::string_view bytes) : rest_(bytes) {}

    // The next field's number and wire type; false at the end.
    bool next(uint32_t* field, int* wireType)
    {
        if (rest_.empty()) return false;
        // The low three bits of the key are the wire type and the rest is the field number: 26 is
        // field 3 with type 2.
        const uint64_t key = varint();
        *field = static_cast<uint32_t>(key >> 3);
        *wireType = static_cast<int>(key & 7);
        return true;
    }

    uint64_t varint()
    {
        uint64_t value = 0;
        // Seven bits per byte, lowest group first, with the high bit marking that more follow: AC
        // 02 (hex) gives 44 + (2 << 7) = 300. Shifts 0 to 63 allow at most ten bytes.
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t byte = static_cast<uint8_t>(take(1)[0]);
            value |= static_cast<uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return value;
        }
        throw std::runtime_error("vector tile: varint too long");
    }

    std::string_view bytes() { return take(static_cast<size_t>(varint())); }

    template <typename T>
    T fixed()
    {
        T value;
        // The bytes may start at an unaligned address, so they are copied instead of being read
        // through a cast pointer.
        std::memcpy(&value, take(sizeof value).data(), sizeof value);
        return value;
    }

    void skip(int wireType)
    {
        switch (wireType) {
        case kVarint: varint(); break;
        case kFixed64: take(8); break;
        case kBytes: bytes(); break;
        case kFixed32: take(4); break;
        // Without a known wire type the field's length is unknown, so there is no way to find the
        // next one.
        default: throw std::runtime_error("vector tile: unknown wire type");
        }
    }

    // The varints of a packed repeated field.
    std::vector<uint64_t> packed()
    {
        // The length prefix bounds the inner cursor, so a varint cut off at the end of the list
        // throws instead of running into the next field.
        Message inner(bytes());
        std::vector<uint64_t> values;
        while (!inner.rest_.empty()) values.push_back(inner.varint());
        return values;
    }

private:
    std::string_view take(size_t size)
    {
        // Reads advance through here, so this check keeps a false length from reaching past the
        // message.
        if (size > rest_.size()) throw std::runtime_error("vector tile: truncated");
        const std::string_view taken = rest_.substr(0, size);
        rest_.remove_prefix(size);
        return taken;
    }

    std::string_view rest_;
};

int64_t zigzag(uint64_t value)
{
    // Signs alternate, so small negatives stay short: 0, 1, 2, 3 become 0, -1, 1, -2. For 3, 1 ^
    // -1 is -2.
    return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1);
}

TileValue decodeValue(std::string_view bytes)
{
    Message message(bytes);
    uint32_t field = 0;
    int wireType = 0;
    // A message with no known field leaves the variant's first alternative, an empty string. If
    // several are present, the last one read wins.
    TileValue value;
    while (message.next(&field, &wireType)) {
        switch (field) {
        case 1: value = std::string(message.bytes()); break;
        // The float is widened, so a stored 0.1f does not compare equal to the double 0.1.
        case 2: value = static_cast<double>(message.fixed<float>()); break;
        case 3: value = message.fixed<double>(); break;
        case 4: value = static_cast<int64_t>(message.varint()); break;
        case 5: value = static_cast<int64_t>(message.varint()); break;
        case 6: value = zigzag(message.varint()); break;
        case 7: value = message.varint() != 0; break;
        default: message.skip(wireType);
        }
    }
    return value;
}

// A feature with its tags still as index pairs, because the key and value lists belong to the
// layer.
struct RawFeature {
    TileFeature feature;
    std::vector<uint64_t> tags;
};

RawFeature decodeFeature(std::string_view bytes)
{
    Message message(bytes);
    RawFeature raw;
    uint32_t field = 0;
    int wireType = 0;
    while (message.next(&field, &wireType)) {
        if (field == 1) raw.feature.id = message.varint();
        else if (field == 2) raw.tags = message.packed();
        else if (field == 3) raw.feature.type = static_cast<int>(message.varint());
        else if (field == 4) {
            for (uint64_t command : message.packed()) raw.feature.geometry.push_back(static_cast<uint32_t>(command));
        } else message.skip(wireType);
    }
    return raw;
}

TileLayer decodeLayer(std::string_view bytes)
{
    Message message(bytes);
    TileLayer layer;
    std::vector<RawFeature> features;
    std::vector<std::string> keys;
    std::vector<TileValue> values;
    uint32_t field = 0;
    int wireType = 0;
    while (message.next(&field, &wireType)) {
        switch (field) {
        case 1: layer.name = message.bytes(); break;
        case 2: features.push_back(decodeFeature(message.bytes())); break;
        case 3: keys.emplace_back(message.bytes()); break;
        case 4: values.push_back(decodeValue(message.bytes())); break;
        case 5: layer.extent = static_cast<uint32_t>(message.varint()); break;
        case 15: layer.version = static_cast<int>(message.varint()); break;
        default: message.skip(wireType);
        }
    }
    // Resolved after the loop because the layer's fields may come in any order, so keys and values
    // can follow the features that use them.
    for (RawFeature& raw : features) {
        if (raw.tags.size() % 2 != 0) throw std::runtime_error("vector tile: odd tag list");
        for (size_t i = 0; i < raw.tags.size(); i += 2) {
            if (raw.tags[i] >= keys.size() || raw.tags[i + 1] >= values.size())
                throw std::runtime_error("vector tile: tag out of range");
            // Tags alternate key index and value index: 0, 2, 1, 0 pairs keys[0] with values[2]
            // and keys[1] with values[0]. A repeated key keeps its last value.
            raw.feature.values[keys[raw.tags[i]]] = values[raw.tags[i + 1]];
        }
        layer.features.push_back(std::move(raw.feature));
    }
    return layer;
}

}  // namespace

std::vector<TileLayer> decodeVectorTile(const std::string& bytes)
{
    Message tile(bytes);
    std::vector<TileLayer> layers;
    uint32_t field = 0;
    int wireType = 0;
    while (tile.next(&field, &wireType)) {
        if (field == 3 && wireType == kBytes) layers.push_back(decodeLayer(tile.bytes()));
        else tile.skip(wireType);
    }
    return layers;
}

// The result refers into the vector passed in, so that vector must outlive it. With duplicate
// names the first layer is returned.
const TileLayer& tileLayerNamed(const std::vector<TileLayer>& layers, const std::string& name)
{
    for (const TileLayer& layer : layers)
        if (layer.name == name) return layer;
    throw std::runtime_error("vector tile: no layer " + name);
}

std::pair<int64_t, int64_t> firstTilePoint(const TileFeature& feature)
{
    // MoveTo (command 1) with a count of at least one, then zigzag x and y.
    if (feature.geometry.size() < 3 || (feature.geometry[0] & 7) != 1 || (feature.geometry[0] >> 3) == 0)
        throw std::runtime_error("vector tile: geometry does not start with a point");
    // The cursor starts at the tile's origin, so the first offsets are already the position: 9,
    // 10, 7 is one MoveTo to (5, -4).
    return {zigzag(feature.geometry[1]), zigzag(feature.geometry[2])};
}

}  // namespace fixtures
