#pragma once
// Whether a finished output can still be previewed: it is a tile set the
// preview reads (a folder of tiles with its "metadata.json", an MBTiles
// file, a GeoPackage with a tile table) and it holds at least one tile. A
// file replaced by something else, or a tile set whose tiles were deleted,
// would show an empty map. A FIFO or device in its place is no tile set and
// is never opened.

#include <QString>

bool holdsPreviewTiles(const QString& path);
