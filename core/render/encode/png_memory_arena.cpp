/*
 * Serves allocations from the last of a list of growing blocks. When that block is too full, a new
 * one is added and the remainder of the old one stays unused until the reset, which merges all
 * blocks into one of their total size. Pointers handed out stay valid until then, because growing
 * the list moves only the block owners.
 */
#include "render/encode/png_memory_arena.h"

#include <algorithm>
#include <numeric>

namespace {

constexpr size_t kAlignment = 16;
constexpr size_t kFirstBlockSize = size_t{512} * 1024;  // one true-colour tile of 256 x 256 fits

// Rounds up to a multiple of 16: 17 becomes 32, and 32 stays 32.
size_t roundUp(size_t size) { return (size + kAlignment - 1) & ~(kAlignment - 1); }

}  // namespace

size_t PngMemoryArena::capacity() const
{
    return std::accumulate(blocks_.begin(), blocks_.end(), size_t{0},
                           [](size_t sum, const Block& block) { return sum + block.size; });
}

bool PngMemoryArena::addBlock(size_t size) noexcept
{
    try {
        blocks_.push_back(Block{std::make_unique_for_overwrite<std::byte[]>(size), size});
    } catch (...) {
        return false;
    }
    // Reset only after success; a failed attempt leaves the last block and its offset usable.
    used_ = 0;
    return true;
}

void* PngMemoryArena::allocate(size_t size) noexcept
{
    // A request for 0 bytes takes 16, so it also gets an address of its own.
    size = roundUp(std::max<size_t>(size, 1));
    if (blocks_.empty() || blocks_.back().size - used_ < size) {
        const size_t next = blocks_.empty() ? kFirstBlockSize : blocks_.back().size * 2;
        if (!addBlock(std::max(size, next))) return nullptr;
    }
    void* storage = blocks_.back().data.get() + used_;
    used_ += size;
    return storage;
}

void PngMemoryArena::reset() noexcept
{
    used_ = 0;
    if (blocks_.size() <= 1) return;
    // Summed before the blocks go: 512 KiB and 1 MiB become one block of 1.5 MiB. Clearing first
    // avoids holding old and new memory together.
    const size_t total = capacity();
    blocks_.clear();
    addBlock(total);  // on failure the arena starts empty again
}
