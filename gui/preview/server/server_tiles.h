#pragma once
// The tile route of the tile server: a tile of an MBTiles file as stored,
// or a raster tile rendered once into the source's temporary folder. Tiles
// are read on the preview's reading threads (`preview_reads.h`), a few per
// source, and the request waits for its tile within a bound: a source whose
// file stops answering holds none of the server's request threads.

#include <QMutex>
#include <QSet>
#include <QString>
#include <QWaitCondition>

#include <functional>
#include <memory>

#include "preview/server/server_response_worker.h"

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

// How long a source's reading places stay taken with none freed before its
// requests no longer wait, and the longest a request waits for its tile.
constexpr int tileWaitMs = 3000;
constexpr int tileLongestWaitMs = 30000;

// Empty (404) for a tile outside the source's TileJSON levels or the
// level's grid, a tile set without the tile, or a failed read; unavailable
// (503) when the source's reads all wait with none ended within
// `tileWaitMs` (a file that stopped answering), or the read did not end
// within `tileLongestWaitMs`.
ServerReply tileReply(const std::shared_ptr<SourceGuard>& source, const TileAddress& address,
                      const std::shared_ptr<TileRenders>& renders);
