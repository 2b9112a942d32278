// GDAL block cache bound and allocator reuse while a run lasts.

#include "render/loop/render_memory.h"

#include <cpl_conv.h>
#include <gdal.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__)
// Requests below this size are served from the allocator's heaps, not by
// mapping fresh pages (glibc's largest mmap threshold on 64-bit systems).
constexpr int kReuseBelowBytes = 32 * 1024 * 1024;
// Freed memory at the top of a heap is kept up to this size.
constexpr int kKeepFreedBytes = 512 * 1024 * 1024;
// glibc's static defaults, in force again after the run.
constexpr int kDefaultThresholdBytes = 128 * 1024;
#endif

}  // namespace

RenderMemoryScope::RenderMemoryScope() : previousCacheBytes_(GDALGetCacheMax64())
{
    GDALSetCacheMax64(blockCacheBytes());
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kReuseBelowBytes);
    mallopt(M_TRIM_THRESHOLD, kKeepFreedBytes);
#endif
}

RenderMemoryScope::~RenderMemoryScope()
{
    GDALSetCacheMax64(previousCacheBytes_);
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kDefaultThresholdBytes);
    mallopt(M_TRIM_THRESHOLD, kDefaultThresholdBytes);
    malloc_trim(0);
#endif
}

int64_t RenderMemoryScope::blockCacheBytes()
{
    // GDAL reads GDAL_CACHEMAX (environment or configuration option) when the
    // cache is first used; only an explicit setting counts here.
    if (CPLGetConfigOption("GDAL_CACHEMAX", nullptr) == nullptr) return kBlockCacheBytes;
    const int64_t configured = GDALGetCacheMax64();
    return configured > kBlockCacheBytes ? configured : kBlockCacheBytes;
}
