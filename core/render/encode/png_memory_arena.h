#pragma once
// The memory libpng and zlib use while one PNG is written. Blocks are taken
// by bumping an offset and never freed one by one; after the PNG is done the
// arena is reset and keeps a single block large enough for the next one, so
// a worker that writes many tiles stops allocating after its first tile.

#include <cstddef>
#include <memory>
#include <vector>

class PngMemoryArena {
public:
    PngMemoryArena() = default;
    PngMemoryArena(const PngMemoryArena&) = delete;
    PngMemoryArena& operator=(const PngMemoryArena&) = delete;

    // 16-byte aligned storage, or null when memory runs out. Never throws,
    // so it may be called from inside the C libraries.
    void* allocate(size_t size) noexcept;
    // Drops every allocation at once.
    void reset() noexcept;

    size_t blockCount() const { return blocks_.size(); }
    size_t capacity() const;

private:
    struct Block {
        std::unique_ptr<std::byte[]> data;
        size_t size = 0;
    };
    bool addBlock(size_t size) noexcept;

    std::vector<Block> blocks_;
    size_t used_ = 0;  // bytes taken from the last block
};
