#pragma once
// The create-tiles scenario's raster and its checks: a GeoTIFF of one colour
// made with GDAL, how much of a picture shows that colour, and the colour of
// a tile that GDAL reads back.

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

namespace e2e {

// The colour of the made raster: far from the pages' greys, whites and blues.
inline const QColor rasterColour(214, 96, 24);

// Writes a 1000x600 RGB GeoTIFF of `colour` in EPSG:4326 at `path`; false
// with a line on stderr when GDAL refuses.
bool writeColourRaster(const QString& path, const QColor& colour);

// Within `tolerance` of each other in each of red, green and blue (tiles
// of a quantised palette come close, not equal).
bool sameColour(const QColor& a, const QColor& b, int tolerance = 12);

// The number of pixels of `image` of the same colour as `colour`.
int pixelsOfColour(const QImage& image, const QColor& colour);

// The tile files (.png, .jpg, .webp) under `folder`, in name order.
QStringList tileFiles(const QString& folder);

// The colour at the middle of a raster (a tile, the input) as GDAL reads
// it; invalid when GDAL cannot open the file.
QColor centreColour(const QString& path);

}  // namespace e2e
