#pragma once
// Reading preview tiles from a raster: the bands that feed red, green, blue
// and alpha (the input's band choice, its grey, palette and alpha rules), the
// colour correction the render applies, and PNG encoding. Shared by the GDAL
// viewer source and the tile server's raster route.

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>

#include <gdal.h>

class GDALDataset;
class Input;

// One tile of the preview pyramid: level 0 is the raster's extent rounded up
// to a power-of-two number of tiles at maxZoom, where one tile pixel is one
// raster pixel.
struct TileRequest {
    int z = 0;
    int x = 0;
    int y = 0;
    int maxZoom = 0;
    QSize tileSize{256, 256};
    QSize rasterSize;

    // z within 0..maxZoom and x, y within the level's 2^z x 2^z grid.
    bool isInPyramid() const;
};

// A PNG of the request's tile: image data at the top-left, transparent
// where the tile leaves the raster. Empty with `failure` set when the read
// fails.
QByteArray renderPreviewTile(GDALDataset& dataset, const Input* input, const TileRequest& request,
                             QString* failure);

// A PNG of `tileSide` pixels showing the raster window scaled to fit with its
// aspect kept (cubic resampling), on an opaque white margin. Empty with
// `failure` set when the read fails.
QByteArray renderFittedTile(GDALDataset& dataset, const Input* input, const QRect& window, int tileSide,
                            QString* failure);
