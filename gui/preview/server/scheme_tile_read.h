#pragma once
// One tile read of the "gdal" scheme, off the window's thread on the
// preview's reading threads (`preview_reads.h`), within its request's wait
// (`tile_wait.h`): the source is held through its guard only while it is
// read, and a gzip vector tile is inflated.

#include <QByteArray>

#include <functional>
#include <memory>

class TileWait;

struct SchemeTileRead {
    enum Outcome {
        Read,        // `bytes` hold the tile
        Unreadable,  // readTile gave nothing
        TooLarge,    // the vector tile inflates beyond the bound
        Gone,        // the source went before its read began
    };
    Outcome outcome = Gone;
    QByteArray bytes;
};

// Reads tile (z, x, y) of the wait's source; `done` gets the outcome on the
// reading thread, or on the thread that drops the read while it waits in
// the source's queue (Gone). A read whose request gave up before it began
// is not run, and `done` is not called for it.
void readSchemeTile(const std::shared_ptr<TileWait>& wait, int z, int x, int y, int requestNumber,
                    std::function<void(SchemeTileRead)> done);
