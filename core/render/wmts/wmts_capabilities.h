#pragma once
// What a WMTS copy reads from the service's capabilities document: the tile
// address template, the tile file extension and the tile size.

#include <optional>
#include <string>
#include <vector>

#include "job/base/error_info.h"

struct WmtsCapabilities {
    std::string tileTemplate;  // the ResourceURL template of the tiles
    std::string extension;     // ".png" for image/png
    int tileWidth = 0;
    int tileHeight = 0;
    // The zooms the service has tiles for: the whole-number identifiers of
    // the tile matrices of the layer's matrix set (a copy asks for tiles by
    // zoom number), in ascending order.
    std::vector<int> zooms;
};

// "0-5, 8, 10-12" for the zooms (ascending); "none" for no zoom.
std::string zoomListText(const std::vector<int>& zooms);

// Reads the document. The template is the first tile ResourceURL (one
// without a resourceType, or with "tile"); the extension comes from its
// format; the size from the first TileMatrix of a TileMatrixSet; the zooms
// from the matrix set the first layer links to (else the first one). 0, or -1
// with (6, 5) when the text is no XML, (6, 6) when the template cannot be
// filled in (see WmtsTileAddress::parse) or (6, 7) naming what is missing.
int readWmtsCapabilities(const std::string& document, WmtsCapabilities* out, ErrorInfo* error);

// The extension of a tile format such as "image/png" or "image/jpeg;
// quality=80": a dot and the subtype, lower-cased, without parameters.
// None when there is no subtype or it holds anything but letters, digits,
// '.', '-', '+' and '_' (the extension becomes part of file names).
std::optional<std::string> tileExtensionOfFormat(const std::string& format);

// Whether tiles of this extension are always opaque: JPEG cannot carry
// transparency; PNG, WebP and others can.
bool isOpaqueTileExtension(const std::string& extension);
