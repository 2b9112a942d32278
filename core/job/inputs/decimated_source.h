#pragma once
// Reading a source at a reduced resolution when the tiles made from it are
// far coarser than its pixels (a huge raster rendered to low zooms). GDAL's
// warper reads the whole source window of each block at full resolution;
// for a source thousands of times finer than the tiles that window does not
// fit in memory. A view at 1/factor of the source's resolution bounds it:
// the view reads from the source's overviews where it has them, else by
// plain decimation.

#include <gdal_priv.h>
#include <ogr_geometry.h>

#include <memory>

// The factor (a power of two) by which the warp may read the source
// coarser, given how many source pixels one base-tile pixel spans: 1 up to
// 8, then one that leaves 4 to 8 source pixels per base pixel, so the
// warper still averages over several. Never more than the source's size.
double decimationFactor(double sourcePixelsPerBasePixel, int width, int height);

// A view of the source at 1/factor of its resolution (every band, and the
// source's per-dataset mask), or null when GDAL cannot make one. On success
// the view holds the source and the caller's handle is given up (source
// becomes null).
GDALDatasetUniquePtr decimatedView(GDALDatasetUniquePtr& source, double factor);

// A copy of a geometry in source pixels, in the pixels of such a view.
std::unique_ptr<OGRGeometry> geometryInDecimatedPixels(const OGRGeometry& geometry, double factor);
