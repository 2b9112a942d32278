#pragma once
// How long a tile request waits for its read on the source's reading
// threads (`preview_reads.h`), the same for the "gdal" scheme and the tile
// server's tile route. A request waits while its source's reads move on,
// however slowly (a read moves on as it reads row after row); it gives up
// when the source's reads run with none moving on for the quiet time (a
// file that stopped answering; it stays so, however many of its requests
// gave up, until one of its reads moves on), or when every reading thread
// is in such a read, so that such a file holds none of a page's loads,
// and, on the tile server, past the longest wait, so that a few slow files
// hold none of its request threads for good. A read whose request gave up
// before it began is never run; one that began goes on, and its tile is
// kept.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "preview/sources/base/preview_reads.h"

class SourceGuard;

struct TileWaitBounds {
    std::chrono::milliseconds quiet{3000};
    // Zero: none.
    std::chrono::milliseconds longest{30000};

    // How often a waiting request looks at its bounds.
    std::chrono::milliseconds step() const;
};

// A page's tile: the page's loads are its own, and a layer it no longer
// shows lets them go; they wait while the file answers, however long.
inline constexpr TileWaitBounds pageTileWait{previewReadQuiet, std::chrono::milliseconds(0)};

// One tile request's wait, shared by the request and its read (made with
// std::make_shared).
class TileWait : public std::enable_shared_from_this<TileWait> {
public:
    TileWait(std::shared_ptr<SourceGuard> source, TileWaitBounds bounds);

    // Queues `read` among the source's reads: it runs unless the request
    // has given up by then; `dropped` runs instead when the source's queued
    // reads are dropped (the source went).
    void post(std::function<void()> read, std::function<void()> dropped);
    // Whether the request gives up now: it gave up before, or the source is
    // held (its reads run with none moving on for the quiet time), or the
    // longest wait has passed. Asked before the read is posted too: a held
    // source keeps no new request waiting.
    bool givesUp();
    // The request gives up now (its page no longer wants the tile).
    void giveUp() { gaveUp_ = true; }
    bool gaveUp() const { return gaveUp_; }
    const TileWaitBounds& bounds() const { return bounds_; }
    const std::shared_ptr<SourceGuard>& source() const { return source_; }

private:
    std::shared_ptr<SourceGuard> source_;
    TileWaitBounds bounds_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::atomic<bool> gaveUp_{false};
};
