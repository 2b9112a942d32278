#pragma once
// The tile route of the tile server: a tile of an MBTiles file as stored,
// or a raster tile rendered once into the source's temporary folder.

#include "preview/server/server_response_worker.h"

class TileServer;
class ViewerSource;

struct TileAddress {
    unsigned z = 0;
    unsigned x = 0;
    unsigned y = 0;
};

// Empty (404) for a tile outside the source's TileJSON levels or the
// level's grid, a tile set without the tile, or a failed read.
ServerReply tileReply(ViewerSource& source, const TileAddress& address, const TileServer& server);
