#pragma once
// What a WMTS copy reads from the service's capabilities document: the tile
// address template, the tile file extension and the tile size.

#include <optional>
#include <string>

#include "job/base/error_info.h"

struct WmtsCapabilities {
    std::string tileTemplate;  // the ResourceURL template of the tiles
    std::string extension;     // ".png" for image/png
    int tileWidth = 0;
    int tileHeight = 0;
};

// Reads the document. The template is the first tile ResourceURL (one
// without a resourceType, or with "tile"); the extension comes from its
// format; the size from the first TileMatrix of a TileMatrixSet. 0, or -1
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
