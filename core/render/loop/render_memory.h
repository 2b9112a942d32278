#pragma once
// Memory settings for the length of one render run.
//
// GDAL's block cache gets a fixed bound instead of GDAL's default share of
// the physical memory, so that the run's peak stays the same on every
// machine: 256 MiB, or what GDAL_CACHEMAX asks for when it asks for more.
//
// The C library's allocator keeps freed memory for reuse while the run
// lasts. GDAL's warper allocates and frees buffers of a few hundred KiB for
// every block it warps; by default they are returned to the system after each
// block and faulted in again for the next one, which costs more than the warp
// itself on some machines. The defaults come back, and what the run freed is
// returned, when the scope ends.

#include <cstdint>

class RenderMemoryScope {
public:
    static constexpr int64_t kBlockCacheBytes = 256ll * 1024 * 1024;

    RenderMemoryScope();
    ~RenderMemoryScope();
    RenderMemoryScope(const RenderMemoryScope&) = delete;
    RenderMemoryScope& operator=(const RenderMemoryScope&) = delete;

    // The block cache bound for a run: kBlockCacheBytes, or the configured
    // GDAL_CACHEMAX when one is configured and larger.
    static int64_t blockCacheBytes();

private:
    int64_t previousCacheBytes_;
};
