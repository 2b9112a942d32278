/*
 * Makes empty bounds and tile id texts: zoom 3, column 5, row 2 gives "3/5/2".
 */
#include "render/sqlite/tileset_metadata.h"

Bounds emptyBounds()
{
    Bounds bounds;
    bounds.setEmpty();
    return bounds;
}

std::string tileIdText(int zoom, int column, int row)
{
    return std::to_string(zoom) + "/" + std::to_string(column) + "/" + std::to_string(row);
}
