#pragma once
// The tile route of the tile server: a tile of an MBTiles file as stored,
// or a raster tile rendered once into the source's temporary folder. Tiles
// are read on the preview's reading threads (`preview_reads.h`), and the
// request waits for its tile within the bounds of `tile_wait.h`: neither a
// source whose file stops answering nor a few slow ones hold the server's
// request threads for good.

#include <QMutex>
#include <QSet>
#include <QString>
#include <QWaitCondition>

#include <functional>
#include <memory>

#include "preview/server/server_response_worker.h"
#include "preview/server/tile_wait.h"

class SourceGuard;

// The raster tiles being rendered into their files, one render per file at
// a time; shared with the reads that outlive a request.
class TileRenders {
public:
    // Runs `render` unless another read renders the same file: then waits
    // for it.
    void once(const QString& file, const std::function<void()>& render);

private:
    QMutex mutex_;
    QWaitCondition rendered_;
    QSet<QString> rendering_;
};

struct TileAddress {
    unsigned z = 0;
    unsigned x = 0;
    unsigned y = 0;
};

// Empty (404) for a tile outside the source's TileJSON levels or the
// level's grid, a tile set without the tile, or a failed read; unavailable
// (503) when the request gave up its wait within `bounds` (`tile_wait.h`).
ServerReply tileReply(const std::shared_ptr<SourceGuard>& source, const TileAddress& address,
                      const std::shared_ptr<TileRenders>& renders, const TileWaitBounds& bounds);
