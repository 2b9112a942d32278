#pragma once
// A resampled read of a raster window that is seen moving on as its rows
// come in. GDAL reports the progress of a read with resampling other than
// nearest once or twice a read, however long it takes: a slow file's read
// would look like one that stopped. So the source rows of each strip of the
// buffer are first read row by row at nearest (into GDAL's block cache,
// each row telling the read's source that it moves on, `previewReadMoves`),
// then the strip is resampled from the cache. The window is read in one
// strip, as one RasterIO reads it, unless its rows would not fit half of
// GDAL's block cache. A raster with overviews is read as it is: GDAL reads
// the overview fitting the buffer.

#include <QRect>
#include <QSize>
#include <QString>

#include <gdal.h>

class GDALDataset;

// Where a read puts its bytes: `bands` planes of Byte at `bytes`, rows
// `lineSpace` bytes apart, planes `bandSpace` apart.
struct ReadPlanes {
    void* bytes = nullptr;
    int bandCount = 0;
    int* bands = nullptr;
    GSpacing lineSpace = 0;
    GSpacing bandSpace = 0;
};

// Reads `window` into `target` pixels of `planes` with `resampling`; false
// with `failure` set (GDAL's message) when a read fails.
bool readMovingOn(GDALDataset& dataset, const QRect& window, QSize target, GDALRIOResampleAlg resampling,
                  const ReadPlanes& planes, QString* failure);
