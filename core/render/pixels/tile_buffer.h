#pragma once
// One tile's pixels as four byte planes (red, green, blue, alpha), each
// width x height bytes, row-major, top row first, in one allocation; and the
// per-worker pool that recycles them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TileBuffer {
public:
    TileBuffer(int width, int height)
        : width_(width), height_(height), planes_(static_cast<size_t>(width) * height * 4)
    {
    }

    int width() const { return width_; }
    int height() const { return height_; }
    size_t pixelCount() const { return static_cast<size_t>(width_) * height_; }

    uint8_t* red() { return planes_.data(); }
    uint8_t* green() { return planes_.data() + pixelCount(); }
    uint8_t* blue() { return planes_.data() + 2 * pixelCount(); }
    uint8_t* alpha() { return planes_.data() + 3 * pixelCount(); }
    const uint8_t* red() const { return planes_.data(); }
    const uint8_t* green() const { return planes_.data() + pixelCount(); }
    const uint8_t* blue() const { return planes_.data() + 2 * pixelCount(); }
    const uint8_t* alpha() const { return planes_.data() + 3 * pixelCount(); }
    // All four planes back to back.
    uint8_t* planes() { return planes_.data(); }
    const uint8_t* planes() const { return planes_.data(); }

    // 0 when every alpha byte is 255, 1 otherwise; meaningful only after an
    // operation that sets it (a recycled buffer keeps its last value).
    int hasTransparency = 0;

private:
    int width_;
    int height_;
    std::vector<uint8_t> planes_;
};

using TileBufferPtr = std::unique_ptr<TileBuffer>;

// Recycles the buffers of one worker; every buffer has the pool's tile size.
class TileBufferPool {
public:
    TileBufferPool(int width, int height) : width_(width), height_(height) {}
    TileBufferPool(const TileBufferPool&) = delete;
    TileBufferPool& operator=(const TileBufferPool&) = delete;

    // A free buffer, else a new one; contents and flag undefined.
    TileBufferPtr acquire()
    {
        if (free_.empty()) return std::make_unique<TileBuffer>(width_, height_);
        TileBufferPtr buffer = std::move(free_.back());
        free_.pop_back();
        return buffer;
    }
    void release(TileBufferPtr buffer)
    {
        if (buffer) free_.push_back(std::move(buffer));
    }
    int tileWidth() const { return width_; }
    int tileHeight() const { return height_; }
    size_t freeCount() const { return free_.size(); }

private:
    int width_;
    int height_;
    std::vector<TileBufferPtr> free_;
};
