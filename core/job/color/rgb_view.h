#pragma once
// Building blocks of the in-memory RGB(A) views of rasters: band sources with
// linear scaling or palette expansion, and the RGBA view of a paletted file.

#include <string>

#include <gdal.h>
#include <gdal_priv.h>

// Adds 8-bit bands to `vrt` until it has `destinationBand`, then gives that
// band a source reading the whole `sourceBand` of `source` as value x
// `scaleRatio` + `scaleOffset`, without a nodata value. A `colorTableComponent`
// of 1..4 reads that component (red, green, blue, alpha) of the source band's
// colour table instead of the raw value; any other value reads the raw value.
// 0, or -1 when `vrt` is not a VRT, a band does not exist or a component is
// asked of a band without a colour table.
int addVrtBandSource(GDALDatasetH vrt, int destinationBand, GDALDatasetH source, int sourceBand,
                     int colorTableComponent, double scaleOffset, double scaleRatio);

// The paletted `band` of the file at `path` expanded to four bands red, green,
// blue and alpha through its colour table, as an in-memory VRT of the file's
// size. The VRT holds its own reference to the file. Empty when the file
// cannot be opened or the band has no colour table.
GDALDatasetUniquePtr openRgbaVrt(const std::string& path, int band);
