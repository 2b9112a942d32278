/*
 * Turns RGBA rows into palette indices and hands them to the PNG writer. A first pass over the
 * pixels grows the octree and folds it whenever it has too many leaves; the remaining leaves are
 * then numbered as palette entries, and a second pass looks up each pixel's leaf. Nodes refer to
 * each other by index into one vector, with the root at index 0. Both passes must see the same
 * pixels, because the second follows paths that the first created.
 */
#include "render/encode/png_octree.h"

#include <array>
#include <cstdint>
#include <new>
#include <vector>

#include "render/encode/png_write_struct.h"

namespace {

constexpr int kMaxColors = 256;
constexpr int kDepth = 8;  // a node at this level holds one exact colour

// An octree over the RGB cube: level l splits on bit (7 - l) of each channel.
// Colours are added until more than 256 leaves exist; then the deepest
// internal node made last is folded into a leaf, until 256 are left. Leaves
// keep the sum of their colours; the palette is their mean.
class OctreeQuantizer {
public:
    void build(int width, int height, unsigned char* const* rows);
    // Replaces each RGBA pixel by its palette index, in place (index i is
    // written to byte i, which the scan has already read).
    void mapToIndices(int width, int height, unsigned char* const* rows);

    int paletteSize() const { return paletteSize_; }
    const png_color* palette() const { return palette_.data(); }

private:
    struct Node {
        uint64_t red = 0;
        uint64_t green = 0;
        uint64_t blue = 0;
        uint64_t count = 0;
        // Indices into the node vector; -1 means no child, as 0 is the root's.
        std::array<int32_t, 8> children;
        bool leaf = false;
        uint8_t paletteIndex = 0;
    };

    void clear();
    int32_t newNode(int level);
    int32_t leafFor(uint8_t r, uint8_t g, uint8_t b);
    void reduceOne();
    void assignPalette(int32_t node);

    static int childSlot(uint8_t r, uint8_t g, uint8_t b, int level)
    {
        // One bit per channel forms a slot from 0 to 7. For the colour (200, 100, 50), level 0
        // reads bits 1, 0, 0 and gives slot 4; level 1 reads 1, 1, 0 and gives slot 6.
        const int shift = 7 - level;
        return (((r >> shift) & 1) << 2) | (((g >> shift) & 1) << 1) | ((b >> shift) & 1);
    }

    std::vector<Node> nodes_;
    // Indices of folded children, reused by newNode so that the node vector does not grow with
    // every fold.
    std::vector<int32_t> freeNodes_;
    std::array<std::vector<int32_t>, kDepth> reducible_;  // internal nodes per level
    int leafCount_ = 0;
    std::array<png_color, kMaxColors> palette_{};
    int paletteSize_ = 0;
};

void OctreeQuantizer::clear()
{
    // Clearing keeps the vectors' storage for the next image.
    nodes_.clear();
    freeNodes_.clear();
    for (auto& level : reducible_) level.clear();
    leafCount_ = 0;
    paletteSize_ = 0;
}

int32_t OctreeQuantizer::newNode(int level)
{
    int32_t id;
    if (!freeNodes_.empty()) {
        id = freeNodes_.back();
        freeNodes_.pop_back();
        // A reused node still holds the sums of its former colour and must start from zero.
        nodes_[static_cast<size_t>(id)] = Node{};
    } else {
        id = static_cast<int32_t>(nodes_.size());
        nodes_.emplace_back();
    }
    Node& node = nodes_[static_cast<size_t>(id)];
    node.children.fill(-1);
    node.leaf = level == kDepth;
    if (node.leaf) {
        ++leafCount_;
    } else {
        reducible_[static_cast<size_t>(level)].push_back(id);
    }
    return id;
}

// The leaf a colour falls into, creating the path to it as needed.
int32_t OctreeQuantizer::leafFor(uint8_t r, uint8_t g, uint8_t b)
{
    int32_t id = 0;
    // Stops early at a folded node, so later colours in that part of the cube join its sum and
    // never give a leaf new children.
    for (int level = 0; !nodes_[static_cast<size_t>(id)].leaf; ++level) {
        const int slot = childSlot(r, g, b, level);
        int32_t child = nodes_[static_cast<size_t>(id)].children[static_cast<size_t>(slot)];
        if (child < 0) {
            child = newNode(level + 1);  // may move nodes_: index again below
            nodes_[static_cast<size_t>(id)].children[static_cast<size_t>(slot)] = child;
        }
        id = child;
    }
    return id;
}

// Folds the children of the deepest internal node made last into it. Its
// children are all leaves, since no internal node lies deeper.
void OctreeQuantizer::reduceOne()
{
    for (int level = kDepth - 1; level >= 0; --level) {
        auto& candidates = reducible_[static_cast<size_t>(level)];
        if (candidates.empty()) continue;
        const int32_t id = candidates.back();
        candidates.pop_back();
        Node& node = nodes_[static_cast<size_t>(id)];
        int folded = 0;
        for (int32_t& childId : node.children) {
            if (childId < 0) continue;
            const Node& child = nodes_[static_cast<size_t>(childId)];
            // An internal node has zero sums until it is folded, so afterwards it holds exactly
            // the totals of its children.
            node.red += child.red;
            node.green += child.green;
            node.blue += child.blue;
            node.count += child.count;
            freeNodes_.push_back(childId);
            childId = -1;
            ++folded;
        }
        node.leaf = true;
        // The children go and the node itself becomes a leaf: folding 3 leaves lowers the count by
        // 2. Folding a single child changes nothing, which is why the caller loops.
        leafCount_ -= folded - 1;
        return;
    }
}

void OctreeQuantizer::build(int width, int height, unsigned char* const* rows)
{
    clear();
    // On the emptied vectors this node gets index 0, where every descent starts. It is no node's
    // child, so it is never put on the free list.
    newNode(0);
    int32_t lastLeaf = -1;
    uint32_t lastColor = 0;
    for (int y = 0; y < height; ++y) {
        const unsigned char* pixel = rows[y];
        for (int x = 0; x < width; ++x, pixel += 4) {
            const uint32_t color = (uint32_t{pixel[0]} << 16) | (uint32_t{pixel[1]} << 8) | pixel[2];
            // Runs of one colour skip the descent.
            if (lastLeaf < 0 || color != lastColor) {
                lastLeaf = leafFor(pixel[0], pixel[1], pixel[2]);
                lastColor = color;
            }
            // The reference is taken after leafFor, which may move the nodes. The pixel is added
            // before any folding, so its sums are carried along if its leaf is folded.
            Node& leaf = nodes_[static_cast<size_t>(lastLeaf)];
            leaf.red += pixel[0];
            leaf.green += pixel[1];
            leaf.blue += pixel[2];
            ++leaf.count;
            if (leafCount_ > kMaxColors) {
                while (leafCount_ > kMaxColors) reduceOne();
                lastLeaf = -1;  // the leaf may have been folded away
            }
        }
    }
    assignPalette(0);
}

void OctreeQuantizer::assignPalette(int32_t id)
{
    Node& node = nodes_[static_cast<size_t>(id)];
    if (node.leaf) {
        // Adding half the count rounds the mean to nearest: reds 10 and 11 give (21 + 1) / 2 = 11.
        // The count is at least 1, because a leaf is created only for a pixel that is then added
        // to it.
        const uint64_t half = node.count / 2;
        // Fits in a byte: at most 256 leaves remain, so the largest index is 255.
        node.paletteIndex = static_cast<uint8_t>(paletteSize_);
        palette_[static_cast<size_t>(paletteSize_)] =
            png_color{static_cast<png_byte>((node.red + half) / node.count),
                      static_cast<png_byte>((node.green + half) / node.count),
                      static_cast<png_byte>((node.blue + half) / node.count)};
        ++paletteSize_;
        return;
    }
    for (const int32_t child : node.children) {
        if (child >= 0) assignPalette(child);
    }
}

void OctreeQuantizer::mapToIndices(int width, int height, unsigned char* const* rows)
{
    for (int y = 0; y < height; ++y) {
        unsigned char* row = rows[y];
        uint32_t lastColor = 0;
        int lastIndex = -1;
        for (int x = 0; x < width; ++x) {
            const unsigned char* pixel = row + 4 * x;
            const uint32_t color = (uint32_t{pixel[0]} << 16) | (uint32_t{pixel[1]} << 8) | pixel[2];
            if (lastIndex < 0 || color != lastColor) {
                int32_t id = 0;
                for (int level = 0; !nodes_[static_cast<size_t>(id)].leaf; ++level) {
                    // No test for a missing child is needed while the rows still hold the colours
                    // given to build. Folding only shortens a path and never breaks one.
                    id = nodes_[static_cast<size_t>(id)].children[static_cast<size_t>(
                        childSlot(pixel[0], pixel[1], pixel[2], level))];
                }
                lastIndex = nodes_[static_cast<size_t>(id)].paletteIndex;
                lastColor = color;
            }
            row[x] = static_cast<unsigned char>(lastIndex);
        }
    }
}

}  // namespace

int rgba_to_png8_oct(int width, int height, unsigned char** rows, const char* text, png_structp png,
                     png_rw_ptr write_fn, png_flush_ptr flush_fn)
{
    if (width <= 0 || height <= 0 || !rows || !png) return kPngOctreeInvalidArgument;

    // One quantiser per thread needs no locking and reuses its storage from tile to tile. A build
    // cut short by an exception does no harm, since the next one starts by clearing.
    thread_local OctreeQuantizer quantizer;
    try {
        quantizer.build(width, height, rows);
    } catch (const std::bad_alloc&) {
        return kPngOctreeOutOfMemory;
    }
    // Stays outside the try block because it allocates nothing. From here on the rows hold
    // indices, even if a later step fails; after a failed build they are still unchanged.
    quantizer.mapToIndices(width, height, rows);

    // Passing the current I/O pointer back keeps it, as png_set_write_fn replaces it together with
    // the functions.
    if (write_fn) png_set_write_fn(png, png_get_io_ptr(png), write_fn, flush_fn);
    png_infop info = png_create_info_struct(png);
    if (!info) return kPngOctreeOutOfMemory;
    PngImage image;
    image.width = width;
    image.height = height;
    image.colorType = PNG_COLOR_TYPE_PALETTE;
    image.rows = rows;
    // Points into this thread's quantiser, so it is valid only until the next build on the same
    // thread.
    image.palette = quantizer.palette();
    image.paletteSize = quantizer.paletteSize();
    image.comment = text;
    const int written = writePngImage(png, info, image);
    // Frees only the info structure created here; png itself stays with the caller.
    png_destroy_info_struct(png, &info);
    return written == 0 ? 0 : kPngOctreeLibpngError;
}
